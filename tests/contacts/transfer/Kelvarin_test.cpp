// Signalling between the library and TRANS 150 messages, over the fake library.

#include "contacts/transfer/Kelvarin.h"
#include "core/protocol/ObjEvent.h"
#include "tests/contacts/transfer/TransferFixture.h"

#include <gtest/gtest.h>

namespace {

// Tests the translation between library messages and TRANS 150 text in both directions. The
// fixture provides transfers, fake, comm and pump.
class KelvarinSignalling : public TransferFixture {
protected:
    // A sent file "abc.txt" of 3 bytes to user 5 ("bob"); its session is 1 ("sid1"/"alice").
    void offerAbc()
    {
        // This is the first session made, so it gets handle 1 and id "sid1". The initiate line
        // shows the description the program built for it.
        ASSERT_TRUE(transfers->SendFile("alice", 5, writeFile("abc.txt", "abc"), "bob"));
        // The description carries 10, the receiver's uid 5, the size 3 and the file name, in
        // describe's order. The same values reappear as ITYPE, UID, SIZE and FILENAME in the
        // outgoing TRANS.
        ASSERT_EQ(fake->calls.back(), "initiate 1 bob {10,5,3,abc.txt}");
    }

    static kv_message *messageWithCandidates(uint32_t count)
    {
        // The caller owns the returned message and must free it with kv_destroy_message.
        kv_message *m = kv_create_message();
        // Each text goes in with its explicit length, so no terminating NUL is needed.
        auto set = [&](auto setter, const std::string &t) { setter(m, t.data(), static_cast<uint32_t>(t.size())); };
        set(kv_message_set_session_id, "sid1");
        set(kv_message_set_session_initiator, "alice");
        set(kv_message_set_id, "m1");
        set(kv_message_set_from, "-1");
        set(kv_message_set_to, "bob");
        set(kv_message_set_name, "FileTransfer");
        kv_message_set_type(m, kv_msg_initiate);
        // The count is set before the per-index setters below fill candidates 0 to count-1.
        kv_message_set_nr_of_candidates(m, count);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            auto cset = [&](auto setter, const std::string &t) {
                setter(m, i, t.data(), static_cast<uint32_t>(t.size()));
            };
            cset(kv_message_candidate_set_name, "c" + n);
            cset(kv_message_candidate_set_protocol, "tcp");
            cset(kv_message_candidate_set_address_ip, "10.0.0." + n);
            kv_message_candidate_set_address_port(m, i, 4000 + static_cast<int32_t>(i));
            // Preferences are 1, 0.75 and 0.5 for three candidates. These print exactly in the
            // TRANS, with no trailing zeros.
            kv_message_candidate_set_preference(m, i, 1.0f - 0.25f * static_cast<float>(i));
            cset(kv_message_candidate_set_username, "u" + n);
            cset(kv_message_candidate_set_password, "p" + n);
            cset(kv_message_candidate_set_type, "host");
            cset(kv_message_candidate_set_network_name, "eth" + n);
            kv_message_candidate_set_generation(m, i, static_cast<int32_t>(i));
        }
        return m;
    }

    void handle(const std::string &trans)
    {
        // The TRANS text is wrapped in an event of type 70 and handed to the Kelvarin object as if
        // it had arrived. The last test expects an event of type 51 to be ignored.
        TObjEvent event(70);
        event.LoadXml(trans);
        transfers->Kelvarin().KV_HandleCommEvent(event);
    }
};

TEST_F(KelvarinSignalling, ThreeCandidatesGiveTheExactTrans150)
{
    offerAbc();
    kv_message *m = messageWithCandidates(3);
    // m is destroyed before pump, so the text expected afterwards shows the message's fields were
    // taken while the callback ran.
    fake->handlers.outgoingMessage(1, m);
    kv_destroy_message(m);
    // The TRANS is only queued until pump runs; comm.sent then holds one string per TRANS sent.
    pump();
    ASSERT_EQ(comm.sent.size(), 1u);
    // The order is fixed: ITYPE, UID, SIZE and FILENAME from the session, then the message fields,
    // then each candidate's ten fields under its index.
    EXPECT_EQ(comm.sent[0],
              "<TRANS TYPE=\"150\"><ITYPE>10</ITYPE><UID>5</UID><SIZE>3</SIZE><FILENAME>abc.txt</FILENAME>"
              "<MSG_IS_RESPONSE>0</MSG_IS_RESPONSE><MSG_SESSION_ID>sid1</MSG_SESSION_ID>"
              "<MSG_SESSION_INITIATOR>alice</MSG_SESSION_INITIATOR><MSG_TYPE>1</MSG_TYPE><MSG_ID>m1</MSG_ID>"
              "<MSG_FROM>-1</MSG_FROM><MSG_TO>bob</MSG_TO><MSG_NAME>FileTransfer</MSG_NAME>"
              "<MSG_NR_OF_CANDIDATES>3</MSG_NR_OF_CANDIDATES>"
              "<MSG_CANDIDATE_0_NAME>c0</MSG_CANDIDATE_0_NAME><MSG_CANDIDATE_0_PROTOCOL>tcp</MSG_CANDIDATE_0_PROTOCOL>"
              "<MSG_CANDIDATE_0_ADDRESS_IP>10.0.0.0</MSG_CANDIDATE_0_ADDRESS_IP>"
              "<MSG_CANDIDATE_0_ADDRESS_PORT>4000</MSG_CANDIDATE_0_ADDRESS_PORT>"
              "<MSG_CANDIDATE_0_PREFERENCE>1</MSG_CANDIDATE_0_PREFERENCE>"
              "<MSG_CANDIDATE_0_USERNAME>u0</MSG_CANDIDATE_0_USERNAME>"
              "<MSG_CANDIDATE_0_PASSWORD>p0</MSG_CANDIDATE_0_PASSWORD><MSG_CANDIDATE_0_TYPE>host</MSG_CANDIDATE_0_TYPE>"
              "<MSG_CANDIDATE_0_NETWORK_NAME>eth0</MSG_CANDIDATE_0_NETWORK_NAME>"
              "<MSG_CANDIDATE_0_GENERATION>0</MSG_CANDIDATE_0_GENERATION>"
              "<MSG_CANDIDATE_1_NAME>c1</MSG_CANDIDATE_1_NAME><MSG_CANDIDATE_1_PROTOCOL>tcp</MSG_CANDIDATE_1_PROTOCOL>"
              "<MSG_CANDIDATE_1_ADDRESS_IP>10.0.0.1</MSG_CANDIDATE_1_ADDRESS_IP>"
              "<MSG_CANDIDATE_1_ADDRESS_PORT>4001</MSG_CANDIDATE_1_ADDRESS_PORT>"
              "<MSG_CANDIDATE_1_PREFERENCE>0.75</MSG_CANDIDATE_1_PREFERENCE>"
              "<MSG_CANDIDATE_1_USERNAME>u1</MSG_CANDIDATE_1_USERNAME>"
              "<MSG_CANDIDATE_1_PASSWORD>p1</MSG_CANDIDATE_1_PASSWORD><MSG_CANDIDATE_1_TYPE>host</MSG_CANDIDATE_1_TYPE>"
              "<MSG_CANDIDATE_1_NETWORK_NAME>eth1</MSG_CANDIDATE_1_NETWORK_NAME>"
              "<MSG_CANDIDATE_1_GENERATION>1</MSG_CANDIDATE_1_GENERATION>"
              "<MSG_CANDIDATE_2_NAME>c2</MSG_CANDIDATE_2_NAME><MSG_CANDIDATE_2_PROTOCOL>tcp</MSG_CANDIDATE_2_PROTOCOL>"
              "<MSG_CANDIDATE_2_ADDRESS_IP>10.0.0.2</MSG_CANDIDATE_2_ADDRESS_IP>"
              "<MSG_CANDIDATE_2_ADDRESS_PORT>4002</MSG_CANDIDATE_2_ADDRESS_PORT>"
              "<MSG_CANDIDATE_2_PREFERENCE>0.5</MSG_CANDIDATE_2_PREFERENCE>"
              "<MSG_CANDIDATE_2_USERNAME>u2</MSG_CANDIDATE_2_USERNAME>"
              "<MSG_CANDIDATE_2_PASSWORD>p2</MSG_CANDIDATE_2_PASSWORD><MSG_CANDIDATE_2_TYPE>host</MSG_CANDIDATE_2_TYPE>"
              "<MSG_CANDIDATE_2_NETWORK_NAME>eth2</MSG_CANDIDATE_2_NETWORK_NAME>"
              "<MSG_CANDIDATE_2_GENERATION>2</MSG_CANDIDATE_2_GENERATION>"
              "</TRANS>");
    // The masked copy must lose the username value u1 and show the password as ***. Both checks
    // run on the masked copy, not on what was sent.
    EXPECT_EQ(TKelvarin::MaskCredentials(comm.sent[0]).find("u1<"), std::string::npos);
    EXPECT_NE(TKelvarin::MaskCredentials(comm.sent[0]).find("<MSG_CANDIDATE_1_PASSWORD>***<"), std::string::npos);
}

TEST_F(KelvarinSignalling, EveryMessageOfASessionCarriesSizeAndACleanFileName)
{
    // The name's <, > and & each become an underscore, so "x<y>&z.txt" goes out as "x_y__z.txt".
    // The size is 5 because the file holds "12345".
    ASSERT_TRUE(transfers->SendFile("alice", 5, writeFile("x<y>&z.txt", "12345"), "bob"));
    // Two messages of one session are sent, so the check below covers every message and not just
    // the first.
    for (int i = 0; i < 2; ++i) {
        kv_message *m = messageWithCandidates(0);
        fake->handlers.outgoingMessage(1, m);
        kv_destroy_message(m);
    }
    pump();
    ASSERT_EQ(comm.sent.size(), 2u);
    for (const std::string &text : comm.sent)
        EXPECT_NE(text.find("<UID>5</UID><SIZE>5</SIZE><FILENAME>x_y__z.txt</FILENAME>"), std::string::npos) << text;

    // A response is built from the session's description.
    kv_response *r = kv_create_response_message();
    // The id is given with its length, 2 for "m7".
    kv_response_message_set_id(r, "m7", 2);
    kv_response_message_set_type(r, kv_msg_accept);
    // A response carries no description; its session fields come from session 1 itself.
    fake->handlers.outgoingResponse(1, r);
    kv_destroy_response_message(r);
    pump();
    ASSERT_EQ(comm.sent.size(), 3u);
    // A response has UID but no SIZE or FILENAME. It carries MSG_IS_RESPONSE 1, the session's id
    // and initiator, and the response's id, type and error.
    EXPECT_EQ(comm.sent[2], "<TRANS TYPE=\"150\"><ITYPE>10</ITYPE><UID>5</UID><MSG_IS_RESPONSE>1</MSG_IS_RESPONSE>"
                            "<MSG_SESSION_ID>sid1</MSG_SESSION_ID><MSG_SESSION_INITIATOR>alice</MSG_SESSION_INITIATOR>"
                            "<MSG_ID>m7</MSG_ID><MSG_TYPE>2</MSG_TYPE><MSG_ERROR>0</MSG_ERROR></TRANS>");
}

TEST_F(KelvarinSignalling, IncomingMessagesReachTheLibrary)
{
    offerAbc();
    const std::string head = "<TRANS TYPE=\"150\"><ITYPE>10</ITYPE>";
    // There are three cases: a full offer with one candidate, a message with only the session
    // fields and type, and a response naming session sid1.
    const std::pair<std::string, std::string> cases[] = {
        {head
             + "<UID>7</UID><SIZE>3</SIZE><FILENAME>a.txt</FILENAME><MSG_IS_RESPONSE>0</MSG_IS_RESPONSE>"
               "<MSG_SESSION_ID>s9</MSG_SESSION_ID><MSG_SESSION_INITIATOR>carol</MSG_SESSION_INITIATOR>"
               "<MSG_TYPE>1</MSG_TYPE><MSG_ID>m3</MSG_ID><MSG_FROM>7</MSG_FROM><MSG_TO>me</MSG_TO>"
               "<MSG_NAME>FileTransfer</MSG_NAME><MSG_NR_OF_CANDIDATES>1</MSG_NR_OF_CANDIDATES>"
               "<MSG_CANDIDATE_0_NAME>data</MSG_CANDIDATE_0_NAME><MSG_CANDIDATE_0_PROTOCOL>tcp</MSG_CANDIDATE_0_PROTOCOL>"
               "<MSG_CANDIDATE_0_ADDRESS_IP>1.2.3.4</MSG_CANDIDATE_0_ADDRESS_IP>"
               "<MSG_CANDIDATE_0_ADDRESS_PORT>4000</MSG_CANDIDATE_0_ADDRESS_PORT>"
               "<MSG_CANDIDATE_0_PREFERENCE>0.5</MSG_CANDIDATE_0_PREFERENCE>"
               "<MSG_CANDIDATE_0_USERNAME>u</MSG_CANDIDATE_0_USERNAME><MSG_CANDIDATE_0_PASSWORD>p</MSG_CANDIDATE_0_PASSWORD>"
               "<MSG_CANDIDATE_0_TYPE>host</MSG_CANDIDATE_0_TYPE><MSG_CANDIDATE_0_NETWORK_NAME>eth0</MSG_CANDIDATE_0_NETWORK_NAME>"
               "<MSG_CANDIDATE_0_GENERATION>0</MSG_CANDIDATE_0_GENERATION></TRANS>",
         "message s9/carol type 1 id m3 7->me FileTransfer desc {10,7,3,a.txt} "
         "[data tcp 1.2.3.4:4000 0.500000 u p host eth0 0]"},
        {head
             + "<UID>7</UID><MSG_IS_RESPONSE>0</MSG_IS_RESPONSE><MSG_SESSION_ID>s9</MSG_SESSION_ID>"
               "<MSG_SESSION_INITIATOR>carol</MSG_SESSION_INITIATOR><MSG_TYPE>4</MSG_TYPE></TRANS>",
         "message s9/carol type 4 id  ->  desc {10,7,-1,}"},
        {head
             + "<UID>5</UID><MSG_IS_RESPONSE>1</MSG_IS_RESPONSE><MSG_SESSION_ID>sid1</MSG_SESSION_ID>"
               "<MSG_SESSION_INITIATOR>alice</MSG_SESSION_INITIATOR><MSG_ID>m1</MSG_ID><MSG_TYPE>1</MSG_TYPE>"
               "<MSG_ERROR>0</MSG_ERROR></TRANS>",
         "response 1 m1 1 0"},
    };
    // calls is cleared per case, so exactly one library call must come from each TRANS.
    for (const auto &[trans, call] : cases) {
        fake->calls.clear();
        handle(trans);
        ASSERT_EQ(fake->calls.size(), 1u) << trans;
        EXPECT_EQ(fake->calls[0], call);
    }
}

TEST_F(KelvarinSignalling, ForeignOrMalformedMessagesChangeNothing)
{
    offerAbc();
    const std::string known =
        "<MSG_SESSION_ID>sid1</MSG_SESSION_ID><MSG_SESSION_INITIATOR>alice</MSG_SESSION_INITIATOR>";
    // Each case is a TRANS that the library must not see: an unknown session, a different ITYPE, a
    // sender other than the session's peer, and an impossible candidate count.
    const std::string cases[] = {
        // a response for no session
        "<TRANS TYPE=\"150\"><ITYPE>10</ITYPE><UID>5</UID><MSG_IS_RESPONSE>1</MSG_IS_RESPONSE>"
        "<MSG_SESSION_ID>nope</MSG_SESSION_ID><MSG_SESSION_INITIATOR>alice</MSG_SESSION_INITIATOR></TRANS>",
        // another kind of client message
        "<TRANS TYPE=\"150\"><ITYPE>9</ITYPE><UID>5</UID><MSG_IS_RESPONSE>0</MSG_IS_RESPONSE>" + known + "</TRANS>",
        // the session's messages from somebody who is not its peer
        "<TRANS TYPE=\"150\"><ITYPE>10</ITYPE><UID>6</UID><MSG_IS_RESPONSE>0</MSG_IS_RESPONSE>" + known
            + "<MSG_TYPE>4</MSG_TYPE></TRANS>",
        "<TRANS TYPE=\"150\"><ITYPE>10</ITYPE><UID>6</UID><MSG_IS_RESPONSE>1</MSG_IS_RESPONSE>" + known + "</TRANS>",
        // a count no message has
        "<TRANS TYPE=\"150\"><ITYPE>10</ITYPE><UID>7</UID><MSG_IS_RESPONSE>0</MSG_IS_RESPONSE>"
        "<MSG_SESSION_ID>s2</MSG_SESSION_ID><MSG_NR_OF_CANDIDATES>2147483647</MSG_NR_OF_CANDIDATES></TRANS>",
    };
    // Cleared after offerAbc, so only calls caused by the cases below would remain.
    fake->calls.clear();
    for (const std::string &trans : cases)
        handle(trans);
    // This carries valid session 1 fields, but the event type is not 70.
    TObjEvent other(51);
    other.LoadXml("<TRANS TYPE=\"150\"><ITYPE>10</ITYPE><UID>5</UID>" + known + "</TRANS>");
    transfers->Kelvarin().KV_HandleCommEvent(other);
    // gtest evaluates the streamed message only on failure, so front() is reached only when calls
    // is not empty.
    EXPECT_TRUE(fake->calls.empty()) << fake->calls.front();
}

} // namespace
