// Received server lines (presence, chat line, a contact list of 500 entries), three ways:
// - Parse<Line>/Ours: our parser turning the line into an event whose every tag is then
//   read once; Parse<Line>/Reference: libxml2 building and freeing its DOM and reading
//   the root's TYPE.
// - Parse<Line>InTurn: ours against pugixml parsing its DOM of the same line and reading
//   every element's name, text and attributes once (the same work), the two timed in
//   turn within one run (see InTurn.h): lines this short take a few hundred
//   nanoseconds, which the load of a shared machine moves by more than the difference.
// - Dispatch<Line>/Pipeline: the hub's whole path, parser -> queue -> listeners that read
//   what real ones read, for the cost of dispatch on top of parsing.
// Reports lines per second.
#include "bench/InTurn.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/TransParser.h"
#include "core/text/TextCodec.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>

#include <algorithm>
#include <string>

namespace {

const std::string kPresence = "<TRANS TYPE=\"202\"><UID>1234567</UID><STATUS>1</STATUS></TRANS>\r";

const std::string &chatLine()
{
    static const std::string line = "<TRANS TYPE=\"4\"><CHANNEL>1234567_7654321</CHANNEL><UID>7654321</UID><TEXT>"
                                    + StrToBase64("Hi! Are we still on for the call at three? I'll ring your mobile.")
                                    + "</TEXT></TRANS>\r";
    return line;
}

const std::string &contactList()
{
    static const std::string line = [] {
        std::string text = "<TRANS TYPE=\"-3\" ID=\"17\">";
        for (int i = 0; i < 500; ++i) {
            const std::string uid = std::to_string(1000000 + i * 37);
            text += "<BUDDY><UID>" + uid + "</UID><DISPLAY>" + StrToBase64("Friend number " + std::to_string(i))
                    + "</DISPLAY><USERNAME>" + StrToBase64("user" + uid) + "</USERNAME><STATUS>" + std::to_string(i % 5)
                    + "</STATUS><GENDER>" + std::to_string(i % 2) + "</GENDER><AGE>" + std::to_string(20 + i % 50)
                    + "</AGE></BUDDY>";
        }
        return text + "</TRANS>\r";
    }();
    return line;
}

int64_t walkTags(const TObjEventTagList &tags)
{
    int64_t sum = 0;
    for (const auto &tag : tags)
        sum += static_cast<int64_t>(tag->Name().size() + tag->Value().size()) + walkTags(tag->Children());
    return sum;
}

// The hub's wiring: parser -> queue -> listeners; the listeners read what real ones read.
class Pipeline {
public:
    Pipeline()
    {
        m_parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { m_queue.Post(std::move(event)); });
        for (const char *name : {"COMM_OBJ", "OBJ_CONTACTLIST", "MAIN"}) {
            auto *listener = new TObjEventListener(name);
            m_queue.Add(listener);
            listener->SetOnEvent([this](const TObjEvent &event) {
                m_checksum += event.GetInt("UID") + event.GetInt("STATUS");
                if (event.Id() == 46) {
                    for (const auto &tag : event.Tags())
                        m_checksum += static_cast<int64_t>(tag->GetChildStr("UID").size());
                }
            });
        }
    }

    void parse(const std::string &line) { m_parser.Parse(line); }
    int64_t checksum() const { return m_checksum; }

private:
    TTransParser m_parser;
    TObjEventQue m_queue;
    int64_t m_checksum = 0;
};

void runOurs(benchmark::State &state, const std::string &line)
{
    TTransParser parser;
    int64_t checksum = 0;
    parser.SetOnEvent([&checksum](std::unique_ptr<TObjEvent> event) { checksum += walkTags(event->Tags()); });
    for (auto _ : state)
        parser.Parse(line);
    benchmark::DoNotOptimize(checksum);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}

void runPipeline(benchmark::State &state, const std::string &line)
{
    Pipeline pipeline;
    for (auto _ : state)
        pipeline.parse(line);
    benchmark::DoNotOptimize(pipeline.checksum());
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}

void runReference(benchmark::State &state, const std::string &line)
{
    int64_t checksum = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(line.data(), static_cast<int>(line.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr) {
            xmlChar *type = xmlGetProp(root, BAD_CAST "TYPE");
            checksum += type ? type[0] : 0;
            xmlFree(type);
        }
        xmlFreeDoc(doc);
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}

int64_t walkNode(const pugi::xml_node &node)
{
    int64_t sum = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        sum += static_cast<int64_t>(std::char_traits<char>::length(child.name())
                                    + std::char_traits<char>::length(child.child_value()));
        for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute())
            sum += static_cast<int64_t>(std::char_traits<char>::length(attribute.name())
                                        + std::char_traits<char>::length(attribute.value()));
        sum += walkNode(child);
    }
    return sum;
}

// Ours and pugixml's ordinary DOM load (a copy of the line, default options) with one
// walk of every element below the root, after reading the root's TYPE; each turn parses
// the line as often as makes some tens of microseconds.
void runInTurnWithPugixml(benchmark::State &state, const std::string &line)
{
    const int calls = std::max(1, 16384 / static_cast<int>(line.size()));
    TTransParser parser;
    int64_t checksum = 0;
    parser.SetOnEvent([&checksum](std::unique_ptr<TObjEvent> event) { checksum += walkTags(event->Tags()); });
    pugi::xml_document doc;
    bench::InTurn turns;
    for (auto _ : state) {
        state.SetIterationTime(turns.Round(
            [&] {
                for (int i = 0; i < calls; ++i)
                    parser.Parse(line);
            },
            [&] {
                for (int i = 0; i < calls; ++i) {
                    if (doc.load_buffer(line.data(), line.size())) {
                        const pugi::xml_node root = doc.document_element();
                        checksum += root.attribute("TYPE").as_int() + walkNode(root);
                    }
                }
            }));
    }
    benchmark::DoNotOptimize(checksum);
    turns.Report(state, "Pugixml", calls, std::to_string(line.size()) + " bytes");
}

void Presence_Ours(benchmark::State &state) { runOurs(state, kPresence); }
void Presence_Pipeline(benchmark::State &state) { runPipeline(state, kPresence); }
void Presence_Reference(benchmark::State &state) { runReference(state, kPresence); }
void Presence_InTurn(benchmark::State &state) { runInTurnWithPugixml(state, kPresence); }
void ChatLine_Ours(benchmark::State &state) { runOurs(state, chatLine()); }
void ChatLine_Pipeline(benchmark::State &state) { runPipeline(state, chatLine()); }
void ChatLine_Reference(benchmark::State &state) { runReference(state, chatLine()); }
void ChatLine_InTurn(benchmark::State &state) { runInTurnWithPugixml(state, chatLine()); }
void ContactList500_Ours(benchmark::State &state) { runOurs(state, contactList()); }
void ContactList500_Pipeline(benchmark::State &state) { runPipeline(state, contactList()); }
void ContactList500_Reference(benchmark::State &state) { runReference(state, contactList()); }
void ContactList500_InTurn(benchmark::State &state) { runInTurnWithPugixml(state, contactList()); }

} // namespace

BENCHMARK(Presence_Ours)->Name("ParsePresence/Ours");
BENCHMARK(Presence_Reference)->Name("ParsePresence/Reference");
BENCHMARK(Presence_InTurn)->Name("ParsePresenceInTurn")->UseManualTime()->Iterations(400);
BENCHMARK(ChatLine_Ours)->Name("ParseChatLine/Ours");
BENCHMARK(ChatLine_Reference)->Name("ParseChatLine/Reference");
BENCHMARK(ChatLine_InTurn)->Name("ParseChatLineInTurn")->UseManualTime()->Iterations(400);
BENCHMARK(ContactList500_Ours)->Name("ParseContactList500/Ours");
BENCHMARK(ContactList500_Reference)->Name("ParseContactList500/Reference");
BENCHMARK(ContactList500_InTurn)->Name("ParseContactList500InTurn")->UseManualTime()->Iterations(400);
BENCHMARK(Presence_Pipeline)->Name("DispatchPresence/Pipeline");
BENCHMARK(ChatLine_Pipeline)->Name("DispatchChatLine/Pipeline");
BENCHMARK(ContactList500_Pipeline)->Name("DispatchContactList500/Pipeline");
