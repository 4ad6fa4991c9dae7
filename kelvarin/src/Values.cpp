// The C accessors of descriptions, messages and responses.

#include "Values.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kelvarin {

// Copies text into a caller buffer whose capacity arrives in *length, writing min(capacity, size)
// bytes with no terminator added, then always stores the full size in *length so the caller can
// compare it with its capacity to detect truncation. For example, text "abcdef" with capacity 4
// copies "abcd" and sets *length to 6. A null length does nothing at all.
void copyOut(const std::string &text, char *buffer, uint32_t *length)
{
    if (!length)
        return;
    // A null buffer counts as capacity zero whatever *length holds, so passing a null buffer is a
    // pure size query that writes nothing.
    const uint32_t capacity = buffer ? *length : 0;
    const uint32_t full = static_cast<uint32_t>(text.size());
    if (capacity > 0)
        std::memcpy(buffer, text.data(), std::min(capacity, full));
    *length = full;
}

} // namespace kelvarin

namespace {

// Takes exactly length bytes, embedded zero bytes included, rather than stopping at a terminator.
// A null pointer yields an empty string and its length is ignored.
std::string kvTextIn(const char *text, uint32_t length) { return text ? std::string(text, length) : std::string(); }

// Yields null for a null message or an index at or past the current count, so candidate setters
// silently ignore such calls. The pointer is only valid until the candidate vector is resized.
kelvarin::Candidate *kvCandidateAt(kv_message *message, uint32_t index)
{
    return message && index < message->candidates.size() ? &message->candidates[index] : nullptr;
}

const kelvarin::Candidate &kvCandidateOrEmpty(const kv_message *message, uint32_t index)
{
    // This shared default-constructed candidate is what every getter reads for a null message or a
    // bad index, so those calls return its default field values and empty text.
    static const kelvarin::Candidate empty;
    return message && index < message->candidates.size() ? message->candidates[index] : empty;
}

} // namespace

using kelvarin::copyOut;

extern "C" {

// The caller owns the returned object until it hands it to kv_message_set_description or frees it
// with kv_destroy_description.
kv_description *kv_create_description(void) { return new kv_description; }
void kv_destroy_description(kv_description *description) { delete description; }
void kv_description_set_int1(kv_description *d, int32_t value)
{
    // Setters ignore a null handle, and the matching getters return 0 for one.
    if (d)
        d->int1 = value;
}
void kv_description_set_int2(kv_description *d, int32_t value)
{
    if (d)
        d->int2 = value;
}
void kv_description_set_int3(kv_description *d, int32_t value)
{
    if (d)
        d->int3 = value;
}
int32_t kv_description_get_int1(const kv_description *d) { return d ? d->int1 : 0; }
int32_t kv_description_get_int2(const kv_description *d) { return d ? d->int2 : 0; }
int32_t kv_description_get_int3(const kv_description *d) { return d ? d->int3 : 0; }
void kv_description_set_str1(kv_description *d, const char *text, uint32_t length)
{
    if (d)
        d->str1 = kvTextIn(text, length);
}
void kv_description_get_str1(const kv_description *d, char *buffer, uint32_t *length)
{
    // A null handle reports an empty string, so *length becomes 0.
    copyOut(d ? d->str1 : std::string(), buffer, length);
}

kv_message *kv_create_message(void) { return new kv_message; }
void kv_destroy_message(kv_message *message) { delete message; }

// Generates a setter and getter pair per message text field, each with the same null handling as
// the description accessors.
#define KV_MESSAGE_TEXT(field, member)                                                                                 \
    void kv_message_set_##field(kv_message *m, const char *text, uint32_t length)                                      \
    {                                                                                                                  \
        if (m)                                                                                                         \
            m->member = kvTextIn(text, length);                                                                        \
    }                                                                                                                  \
    void kv_message_get_##field(const kv_message *m, char *buffer, uint32_t *length)                                   \
    {                                                                                                                  \
        copyOut(m ? m->member : std::string(), buffer, length);                                                        \
    }
KV_MESSAGE_TEXT(session_id, sessionId)
KV_MESSAGE_TEXT(session_initiator, sessionInitiator)
KV_MESSAGE_TEXT(id, id)
KV_MESSAGE_TEXT(from, from)
KV_MESSAGE_TEXT(to, to)
KV_MESSAGE_TEXT(name, name)
#undef KV_MESSAGE_TEXT

void kv_message_set_type(kv_message *m, int32_t type)
{
    // The int32_t argument is narrowed to int16_t, so only values from -32768 to 32767 read back
    // unchanged.
    if (m)
        m->type = static_cast<int16_t>(type);
}
int16_t kv_message_get_type(const kv_message *m) { return m ? m->type : 0; }
void kv_message_set_description(kv_message *m, kv_description *description)
{
    // The message takes ownership and reset frees any earlier description. With a null message the
    // description is deleted instead, so the caller must not use or free it after this call either
    // way.
    if (m)
        m->description.reset(description);
    else
        delete description;
}

// The returned pointer stays owned by the message and is valid only until the next set_description
// or the message's destruction.
const kv_description *kv_message_get_description(const kv_message *m) { return m ? m->description.get() : nullptr; }

void kv_message_set_nr_of_candidates(kv_message *m, uint32_t count)
{
    // The count is clamped to kv_max_candidates. Shrinking drops trailing candidates, growing
    // appends default ones, and earlier candidate pointers may be invalidated.
    if (m)
        m->candidates.resize(std::min<uint32_t>(count, kv_max_candidates));
}
uint32_t kv_message_get_nr_of_candidates(const kv_message *m)
{
    return m ? static_cast<uint32_t>(m->candidates.size()) : 0;
}

// Candidate slots must first exist through kv_message_set_nr_of_candidates. A set on a missing
// index is dropped and a get reports length 0.
#define KV_CANDIDATE_TEXT(field, member)                                                                               \
    void kv_message_candidate_set_##field(kv_message *m, uint32_t index, const char *text, uint32_t length)            \
    {                                                                                                                  \
        if (kelvarin::Candidate *c = kvCandidateAt(m, index))                                                          \
            c->member = kvTextIn(text, length);                                                                        \
    }                                                                                                                  \
    void kv_message_candidate_get_##field(const kv_message *m, uint32_t index, char *buffer, uint32_t *length)         \
    {                                                                                                                  \
        copyOut(kvCandidateOrEmpty(m, index).member, buffer, length);                                                  \
    }
KV_CANDIDATE_TEXT(name, name)
KV_CANDIDATE_TEXT(protocol, protocol)
KV_CANDIDATE_TEXT(address_ip, addressIp)
KV_CANDIDATE_TEXT(username, username)
KV_CANDIDATE_TEXT(password, password)
KV_CANDIDATE_TEXT(type, type)
KV_CANDIDATE_TEXT(network_name, networkName)
#undef KV_CANDIDATE_TEXT

void kv_message_candidate_set_address_port(kv_message *m, uint32_t index, int32_t port)
{
    // Ports outside 0..65535 are stored as 0. For example, 443 is kept and 70000 or -1 become 0.
    if (kelvarin::Candidate *c = kvCandidateAt(m, index))
        c->port = port >= 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}
void kv_message_candidate_set_generation(kv_message *m, uint32_t index, int32_t generation)
{
    if (kelvarin::Candidate *c = kvCandidateAt(m, index))
        c->generation = generation;
}
void kv_message_candidate_set_preference(kv_message *m, uint32_t index, float preference)
{
    if (kelvarin::Candidate *c = kvCandidateAt(m, index))
        c->preference = preference;
}
uint16_t kv_message_candidate_get_address_port(const kv_message *m, uint32_t index)
{
    // A missing index returns the empty candidate's default port.
    return kvCandidateOrEmpty(m, index).port;
}
float kv_message_candidate_get_preference(const kv_message *m, uint32_t index)
{
    return kvCandidateOrEmpty(m, index).preference;
}
int32_t kv_message_candidate_get_generation(const kv_message *m, uint32_t index)
{
    return kvCandidateOrEmpty(m, index).generation;
}

// Same ownership rule as descriptions: release it with kv_destroy_response_message.
kv_response *kv_create_response_message(void) { return new kv_response; }
void kv_destroy_response_message(kv_response *r) { delete r; }
void kv_response_message_set_type(kv_response *r, int32_t type)
{
    // Narrowed to int16_t like the message type.
    if (r)
        r->type = static_cast<int16_t>(type);
}
void kv_response_message_set_error(kv_response *r, int32_t error)
{
    if (r)
        r->error = static_cast<int16_t>(error);
}
void kv_response_message_set_id(kv_response *r, const char *text, uint32_t length)
{
    if (r)
        r->id = kvTextIn(text, length);
}
void kv_response_message_get_id(const kv_response *r, char *buffer, uint32_t *length)
{
    copyOut(r ? r->id : std::string(), buffer, length);
}
// Both getters return 0 for a null response.
int16_t kv_response_message_get_type(const kv_response *r) { return r ? r->type : 0; }
int16_t kv_response_message_get_error(const kv_response *r) { return r ? r->error : 0; }

} // extern "C"
