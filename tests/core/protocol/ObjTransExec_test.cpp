// Every client request against its exact wire text.
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransBuilders.h"
#include "tests/support/FakeTransSender.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row per request: the operation and the exact text on the wire. Field order and
// per-field encoding are what the server reads, so every row is byte-exact.
TEST(ObjTransExec, GoldenTexts)
{
    // One row per request: a name for the failure message, the call to make on the executor, and
    // the exact text expected.
    struct Case {
        const char *operation;
        // std::function lets lambdas that capture the search fields sit in the same array as those
        // that capture nothing.
        std::function<void(TObjTransExec &)> call;
        const char *text;
    };
    // Only field and value are set; the other members keep their defaults. The matching rows show
    // that those members are left out, while LANG is always written as 0.
    SearchFields oneField;
    oneField.field = 1;
    oneField.value = "abc";
    // Aggregate order: field, type, age, gender, online, photo, value. Zeros are still written, so
    // only the unset defaults are omitted. The value is converted to UTF-8 and then base64, giving
    // the same text that RenameContact and SendChannelUserAdded produce for this input.
    SearchFields allFields{1, 2, 3, 0, 1, 0, "\xC5sa"};
    // The TRANS header always carries TYPE. It carries ID only when the id is 0 or more, so the -1
    // rows have none and the 0 row does. When the user id is -1, calls take their number form
    // (244, 247, 246) and send the number; otherwise they take their user form (8, 9, 10) and send
    // only UID, plus KEY in the HangUp case. HangUp leaves out an empty KEY, but the number form
    // of AnswerCall always writes KEY and UDP.
    const Case cases[] = {
        {"RequestContactList", [](auto &x) { x.RequestContactList(); }, "<TRANS TYPE=\"3\"></TRANS>"},
        {"SendChatText", [](auto &x) { x.SendChatText("c1", "17", "hi"); },
         "<TRANS TYPE=\"4\"><CHANNEL>c1</CHANNEL><UID>17</UID><TEXT>hi</TEXT></TRANS>"},
        {"SendTypingState", [](auto &x) { x.SendTypingState("c1", "17", "1"); },
         "<TRANS TYPE=\"5\"><CHANNEL>c1</CHANNEL><UID>17</UID><STATUS>1</STATUS></TRANS>"},
        {"SetStatus", [](auto &x) { x.SetStatus(3); }, "<TRANS TYPE=\"6\"><STATUS>3</STATUS></TRANS>"},
        {"CallUser", [](auto &x) { x.CallUser(17); }, "<TRANS TYPE=\"7\"><UID>17</UID></TRANS>"},
        {"HangUp number", [](auto &x) { x.HangUp("0701234", -1, ""); },
         "<TRANS TYPE=\"244\"><SELECTED_NUMBER>MDcwMTIzNA==</SELECTED_NUMBER></TRANS>"},
        {"HangUp number key", [](auto &x) { x.HangUp("\xE5", -1, "k"); },
         "<TRANS TYPE=\"244\"><SELECTED_NUMBER>w6U=</SELECTED_NUMBER><KEY>k</KEY></TRANS>"},
        {"HangUp user", [](auto &x) { x.HangUp("0701234", 17, "9"); },
         "<TRANS TYPE=\"8\"><UID>17</UID><KEY>9</KEY></TRANS>"},
        {"AnswerCall user", [](auto &x) { x.AnswerCall("0701234", 17, true, "k"); },
         "<TRANS TYPE=\"9\"><UID>17</UID></TRANS>"},
        {"AnswerCall number", [](auto &x) { x.AnswerCall("0701234", -1, true, "k"); },
         "<TRANS TYPE=\"247\"><SELECTED_NUMBER>MDcwMTIzNA==</SELECTED_NUMBER><KEY>k</KEY><UDP>1</UDP></TRANS>"},
        {"AnswerCall number tcp", [](auto &x) { x.AnswerCall("0701234", -1, false, ""); },
         "<TRANS TYPE=\"247\"><SELECTED_NUMBER>MDcwMTIzNA==</SELECTED_NUMBER><KEY></KEY><UDP>0</UDP></TRANS>"},
        {"SendBusy number", [](auto &x) { x.SendBusy("0701234", -1); },
         "<TRANS TYPE=\"246\"><SELECTED_NUMBER>0701234</SELECTED_NUMBER></TRANS>"},
        {"SendBusy user", [](auto &x) { x.SendBusy("0701234", 17); }, "<TRANS TYPE=\"10\"><UID>17</UID></TRANS>"},
        {"RejectCall", [](auto &x) { x.RejectCall(17); }, "<TRANS TYPE=\"12\"><UID>17</UID></TRANS>"},
        {"SearchUsers one field", [&](auto &x) { x.SearchUsers(oneField, -1); },
         "<TRANS TYPE=\"15\"><FIELD>1</FIELD><LANG>0</LANG><VAL>YWJj</VAL></TRANS>"},
        {"SearchUsers all fields", [&](auto &x) { x.SearchUsers(allFields, 5); },
         "<TRANS TYPE=\"15\" ID=\"5\"><FIELD>1</FIELD><TYPE>2</TYPE><AGE>3</AGE><GENDER>0</GENDER><ONLINE>1</ONLINE>"
         "<PHOTO>0</PHOTO><LANG>0</LANG><VAL>w4VzYQ==</VAL></TRANS>"},
        {"SearchUsers id 0", [&](auto &x) { x.SearchUsers(oneField, 0); },
         "<TRANS TYPE=\"15\" ID=\"0\"><FIELD>1</FIELD><LANG>0</LANG><VAL>YWJj</VAL></TRANS>"},
        {"RequestLoginMessages", [](auto &x) { x.RequestLoginMessages(); }, "<TRANS TYPE=\"26\"></TRANS>"},
        {"RequestBlockList", [](auto &x) { x.RequestBlockList(); }, "<TRANS TYPE=\"60\"></TRANS>"},
        {"RequestVoiceMailCount", [](auto &x) { x.RequestVoiceMailCount("0701"); },
         "<TRANS TYPE=\"122\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER><COMMAND>TUVTU0FHRV9DT1VOVA==</COMMAND>"
         "</TRANS>"},
        {"RequestVoiceMailList", [](auto &x) { x.RequestVoiceMailList("0701"); },
         "<TRANS TYPE=\"122\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER><COMMAND>Vk9JQ0VNQUlMX0xJU1Q=</COMMAND>"
         "</TRANS>"},
        {"GetVoiceMail", [](auto &x) { x.GetVoiceMail("0701", "m1"); },
         "<TRANS TYPE=\"122\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER><COMMAND>Vk9JQ0VNQUlMX0dFVA==</COMMAND>"
         "<MESSAGE_ID>bTE=</MESSAGE_ID><MARK_AS_READ>0</MARK_AS_READ></TRANS>"},
        {"GetVoiceMailEx", [](auto &x) { x.GetVoiceMailEx("0701", "m1", 1); },
         "<TRANS TYPE=\"122\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER><COMMAND>Vk9JQ0VNQUlMX0dFVA==</COMMAND>"
         "<MESSAGE_ID>bTE=</MESSAGE_ID><MARK_AS_READ>1</MARK_AS_READ></TRANS>"},
        {"DeleteVoiceMail", [](auto &x) { x.DeleteVoiceMail("0701", "m1"); },
         "<TRANS TYPE=\"122\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER>"
         "<COMMAND>Vk9JQ0VNQUlMX0RFTEVURQ==</COMMAND><MESSAGE_ID>bTE=</MESSAGE_ID></TRANS>"},
        {"SendSms", [](auto &x) { x.SendSms("0701", "h\xE9j"); },
         "<TRANS TYPE=\"122\"><COMMAND>U0VORF9TTVM=</COMMAND><NUMBER>MDcwMQ==</NUMBER><MESSAGE>aOlq</MESSAGE></TRANS>"},
        {"SendChannelUserAdded", [](auto &x) { x.SendChannelUserAdded(17, 18, "c1", 19, 30, 1, 2, "\xC5sa", true); },
         "<TRANS TYPE=\"150\"><ITYPE>6</ITYPE><UID>17</UID><ADDED_BY>18</ADDED_BY><CHANNEL>c1</CHANNEL>"
         "<ADDED_USER>19</ADDED_USER><AGE>30</AGE><GENDER>1</GENDER><STATUS>2</STATUS><USERNAME>w4VzYQ==</USERNAME>"
         "<REQANS>1</REQANS></TRANS>"},
        {"SendChannelJoin", [](auto &x) { x.SendChannelJoin(17, "c1"); },
         "<TRANS TYPE=\"150\"><ITYPE>7</ITYPE><UID>17</UID><CHANNEL>c1</CHANNEL></TRANS>"},
        {"SendChannelUserLeft", [](auto &x) { x.SendChannelUserLeft(17, "c1", 19); },
         "<TRANS TYPE=\"150\"><ITYPE>8</ITYPE><UID>17</UID><CHANNEL>c1</CHANNEL><USER_LEFT>19</USER_LEFT></TRANS>"},
        {"SendChannelTopic", [](auto &x) { x.SendChannelTopic(17, 18, "c1", "T\xF6pic", false); },
         "<TRANS TYPE=\"150\"><ITYPE>9</ITYPE><UID>17</UID><SET_BY>18</SET_BY><CHANNEL>c1</CHANNEL>"
         "<TOPIC>VMO2cGlj</TOPIC><REQANS>0</REQANS></TRANS>"},
        {"RenameContact", [](auto &x) { x.RenameContact(17, "\xC5sa"); },
         "<TRANS TYPE=\"194\"><UID>17</UID><DISPLAY>w4VzYQ==</DISPLAY></TRANS>"},
        {"RequestPendingList", [](auto &x) { x.RequestPendingList(); }, "<TRANS TYPE=\"195\"></TRANS>"},
        {"AnswerAuthRequest", [](auto &x) { x.AnswerAuthRequest(17, 1); },
         "<TRANS TYPE=\"197\"><UID>17</UID><AUTH>1</AUTH></TRANS>"},
        {"RemoveContact", [](auto &x) { x.RemoveContact(17); }, "<TRANS TYPE=\"198\"><UID>17</UID></TRANS>"},
        {"AddContact", [](auto &x) { x.AddContact(-17); }, "<TRANS TYPE=\"199\"><UID>-17</UID></TRANS>"},
        {"SubscribePresence", [](auto &x) { x.SubscribePresence(42); },
         "<TRANS TYPE=\"200\"><UID TYPE=\"202\">42</UID></TRANS>"},
        {"UnsubscribePresence", [](auto &x) { x.UnsubscribePresence(42); },
         "<TRANS TYPE=\"201\"><UID TYPE=\"202\">42</UID></TRANS>"},
        {"CallNumber", [](auto &x) { x.CallNumber("0701234", "070-1234", 5, 9); },
         "<TRANS TYPE=\"248\" ID=\"9\"><SELECTED_NUMBER>MDcwMTIzNA==</SELECTED_NUMBER><KEY>5</KEY>"
         "<NUMBER>MDcwLTEyMzQ=</NUMBER></TRANS>"},
        {"SendUdpKey", [](auto &x) { x.SendUdpKey(-5); }, "<TRANS TYPE=\"251\"><KEY>-5</KEY></TRANS>"},
        {"RequestAccountInfo", [](auto &x) { x.RequestAccountInfo(); }, "<TRANS TYPE=\"257\"></TRANS>"},
        {"RequestCallForward", [](auto &x) { x.RequestCallForward("\xE5"); },
         "<TRANS TYPE=\"270\"><SELECTED_NUMBER>w6U=</SELECTED_NUMBER></TRANS>"},
        {"SetCallForward BS only", [](auto &x) { x.SetCallForward("0701", "", "0701", "", "", 20); },
         "<TRANS TYPE=\"271\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER><ENTRY><TYPE>2</TYPE>"
         "<NUMBER>MDcwMQ==</NUMBER></ENTRY></TRANS>"},
        {"SetCallForward off", [](auto &x) { x.SetCallForward("0701", "", "", "", "", 20); },
         "<TRANS TYPE=\"271\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER></TRANS>"},
        {"SetCallForward all", [](auto &x) { x.SetCallForward("\xE5", "1", "2", "0701234", "4", 20); },
         "<TRANS TYPE=\"271\"><SELECTED_NUMBER>5Q==</SELECTED_NUMBER>"
         "<ENTRY><TYPE>1</TYPE><NUMBER>MQ==</NUMBER></ENTRY><ENTRY><TYPE>2</TYPE><NUMBER>Mg==</NUMBER></ENTRY>"
         "<ENTRY><TYPE>3</TYPE><NUMBER>MDcwMTIzNCoyMA==</NUMBER></ENTRY>"
         "<ENTRY><TYPE>4</TYPE><NUMBER>NA==</NUMBER></ENTRY></TRANS>"},
        {"RequestStoredIMs", [](auto &x) { x.RequestStoredIMs(); }, "<TRANS TYPE=\"490\"></TRANS>"},
        {"ConfirmStoredIMs", [](auto &x) { x.ConfirmStoredIMs(); }, "<TRANS TYPE=\"491\"></TRANS>"},
        {"RequestPhonebook", [](auto &x) { x.RequestPhonebook(); }, "<TRANS TYPE=\"511\"></TRANS>"},
        {"DeletePhonebookEntry", [](auto &x) { x.DeletePhonebookEntry(7); },
         "<TRANS TYPE=\"514\"><ENTRY ID=\"7\"></ENTRY></TRANS>"},
        {"SyncPhonebook", [](auto &x) { x.SyncPhonebook(); }, "<TRANS TYPE=\"516\"></TRANS>"},
        {"UploadPhonebookEntry new, no id, no user", [](auto &x) { x.UploadPhonebookEntry("QQ==", 9, false, -1, -1); },
         "<TRANS TYPE=\"513\"><ENTRY>QQ==</ENTRY></TRANS>"},
        {"UploadPhonebookEntry new, UID 0", [](auto &x) { x.UploadPhonebookEntry("QQ==", -1, false, 0, 4); },
         "<TRANS TYPE=\"513\" ID=\"4\"><ENTRY UID=\"0\">QQ==</ENTRY></TRANS>"},
        {"UploadPhonebookEntry update", [](auto &x) { x.UploadPhonebookEntry("QQ==", 77, true, 12, 0); },
         "<TRANS TYPE=\"512\" ID=\"0\"><ENTRY ID=\"77\" UID=\"12\">QQ==</ENTRY></TRANS>"},
        {"UploadPhonebookEntry update, no user", [](auto &x) { x.UploadPhonebookEntry("QQ==", 77, true, -1, 3); },
         "<TRANS TYPE=\"512\" ID=\"3\"><ENTRY ID=\"77\">QQ==</ENTRY></TRANS>"},
        {"RequestServerBlob", [](auto &x) { x.RequestServerBlob(); }, "<TRANS TYPE=\"520\"></TRANS>"},
        {"SaveServerBlob", [](auto &x) { x.SaveServerBlob("a=\xE5"); },
         "<TRANS TYPE=\"521\"><DATA>YT3DpQ==</DATA></TRANS>"},
        // A line break in a plain value would end the request and start another.
        {"SendChatText line break", [](auto &x) { x.SendChatText("c1", "17", "a\r\n<TRANS TYPE=\"16\">"); },
         "<TRANS TYPE=\"4\"><CHANNEL>c1</CHANNEL><UID>17</UID><TEXT>a  <TRANS TYPE=\"16\"></TEXT></TRANS>"},
    };
    // The fake sender records what is sent. One executor serves every row, so each call must leave
    // exactly one text for takeOne, and nothing may carry over to the next row.
    FakeTransSender sender;
    TObjTransExec exec(sender);
    for (const auto &c : cases) {
        c.call(exec);
        EXPECT_EQ(sender.takeOne(), c.text) << c.operation;
    }
}

// The builders return the text itself, with no sender involved, so each row holds its result
// directly.
TEST(TransBuilders, GoldenTexts)
{
    struct Case {
        const char *builder;
        std::string text;
        const char *expected;
    };
    // NAME, PASS and OS are base64 of their fields, with the name converted to UTF-8 first.
    // VERSION, LOCAL_IP and the numbers are written as plain text. The two cookies are joined into
    // one COOKIE. RP_PORT, DEVICE and CAPABILITIES come from no field set here.
    LoginRequest login;
    login.userName = "\xC5sa";
    login.key = "ABC";
    login.version = "2.6.0";
    login.localAddress = "192.0.2.1";
    login.udpPort = 17801;
    login.modem = 0;
    login.cpu = 2400;
    login.osText = "Linux";
    login.cookie1 = "AA";
    login.cookie2 = "BB";
    login.partnerId = 7;
    // Search fields left at -1 are omitted, but an empty VAL is still written as an empty element.
    // ChangePassword writes PASS unencoded, unlike login. The file messages base64 LOCAL_IP, where
    // login writes it plain, and keep an empty GLOBAL_IP as an empty element.
    const Case cases[] = {
        {"BuildLoginTrans", BuildLoginTrans(login),
         "<TRANS TYPE=\"1\"><VERSION>2.6.0</VERSION><NAME>w4VzYQ==</NAME><PASS>QUJD</PASS>"
         "<LOCAL_IP>192.0.2.1</LOCAL_IP><RP_PORT>0</RP_PORT><UDP_PORT>17801</UDP_PORT><MODEM>0</MODEM>"
         "<CPU>2400</CPU><OS>TGludXg=</OS><DEVICE>UEMvV2luZG93cw==</DEVICE><COOKIE>AABB</COOKIE>"
         "<CAPABILITIES>3</CAPABILITIES><PARTNER_ID>7</PARTNER_ID></TRANS>"},
        {"BuildSearchTrans", BuildSearchTrans(SearchFields{-1, -1, 25, -1, 1, -1, ""}, -1),
         "<TRANS TYPE=\"15\"><AGE>25</AGE><ONLINE>1</ONLINE><LANG>0</LANG><VAL></VAL></TRANS>"},
        {"BuildChangePasswordTrans", BuildChangePasswordTrans("pw"), "<TRANS TYPE=\"16\"><PASS>pw</PASS></TRANS>"},
        {"BuildBlockUserTrans", BuildBlockUserTrans(17), "<TRANS TYPE=\"61\"><UID>17</UID></TRANS>"},
        {"BuildUnblockUserTrans", BuildUnblockUserTrans(17), "<TRANS TYPE=\"62\"><UID>17</UID></TRANS>"},
        {"BuildVoiceMailActivateTrans", BuildVoiceMailActivateTrans("0701", 1, "1234", "a@b.c", 0),
         "<TRANS TYPE=\"120\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER><ACTIVATE>1</ACTIVATE><PIN>1234</PIN>"
         "<EMAIL>YUBiLmM=</EMAIL><ATTACH>0</ATTACH></TRANS>"},
        {"BuildVoiceMailSettingsTrans", BuildVoiceMailSettingsTrans("0701"),
         "<TRANS TYPE=\"121\"><SELECTED_NUMBER>MDcwMQ==</SELECTED_NUMBER></TRANS>"},
        {"BuildFileOfferTrans", BuildFileOfferTrans(17, "s1", 1, "10.0.0.2", "", "ann", 17802, "CAFE", "f.txt", 1234),
         "<TRANS TYPE=\"150\"><UID>17</UID><ITYPE>2</ITYPE><SESSION>czE=</SESSION><FTYPE>1</FTYPE>"
         "<LOCAL_IP>MTAuMC4wLjI=</LOCAL_IP><GLOBAL_IP></GLOBAL_IP><UNAME>YW5u</UNAME><PORT>17802</PORT>"
         "<CRC>Q0FGRQ==</CRC><NAME>Zi50eHQ=</NAME><SIZE>1234</SIZE></TRANS>"},
        {"BuildFileAcceptTrans", BuildFileAcceptTrans(17, "s1", "10.0.0.2", "", 17802),
         "<TRANS TYPE=\"150\"><UID>17</UID><ITYPE>3</ITYPE><SESSION>czE=</SESSION><LOCAL_IP>MTAuMC4wLjI=</LOCAL_IP>"
         "<GLOBAL_IP></GLOBAL_IP><PORT>17802</PORT></TRANS>"},
        {"BuildFileDeclineTrans", BuildFileDeclineTrans(17, "s1"),
         "<TRANS TYPE=\"150\"><UID>17</UID><ITYPE>4</ITYPE><SESSION>czE=</SESSION></TRANS>"},
        {"BuildReverseConnectTrans", BuildReverseConnectTrans(17, "s1"),
         "<TRANS TYPE=\"150\"><UID>17</UID><ITYPE>5</ITYPE><SESSION>czE=</SESSION></TRANS>"},
        {"BuildOriginListTrans", BuildOriginListTrans(), "<TRANS TYPE=\"258\"></TRANS>"},
        {"BuildKeepAliveTrans", BuildKeepAliveTrans(), "<TRANS TYPE=\"255\"></TRANS>"},
    };
    // Every text is built while the array is being initialised, before any comparison runs.
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected) << c.builder;
}

} // namespace
