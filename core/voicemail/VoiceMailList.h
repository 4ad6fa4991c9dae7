#pragma once
// The messages of the voice-mail inbox: those the server lists and those saved on this
// computer, whose index "idx.dat" (one ini section per message, named by its id) lives
// beside their ".wvf" files. Widget-free; the inbox window shows and drives it.

#include "platform/FileIo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TObjEvent;

struct voiceMailRecord {
    std::string Directory;
    bool IsRead = false;
    std::string MessageId;
    int32_t Priority = -1;
    std::string Number;
    std::string CallerId;
    std::string Date;
    int32_t Duration = -1;
    bool IsSaved = false;
    std::string FileName;
};

// CALLER_ID '"Name" <number>': the number between "<" and ">" (the whole text when that
// part is empty) and the name between the first two double quotes.
void SplitCallerId(std::string_view callerId, std::string &number, std::string &name);

class TVoiceMailList {
public:
    // The most messages one list reply may add.
    static constexpr int kMaxPerReply = 1000;

    explicit TVoiceMailList(std::string indexFile) : m_indexFile(std::move(indexFile)) {}

    const std::vector<voiceMailRecord> &Records() const { return m_records; }
    voiceMailRecord *Find(std::string_view messageId);
    int UnreadCount() const;

    // Appends the saved messages of the index; sections whose name is not a safe id are
    // skipped. False when the index exists but cannot be read (no permission, too large,
    // no plain file): it is then kept aside whole, so that saving starts a new one, or,
    // where it cannot be moved or nothing is to be saved (moveAside false), left in place
    // and never written; UnreadableIndex says so.
    bool LoadIndex(bool moveAside = true);
    // The index the last LoadIndex could not read, and what became of it.
    const std::optional<platform::UnreadableFile> &UnreadableIndex() const { return m_unreadableIndex; }
    // Appends the listed messages not yet known (at most kMaxPerReply); gives how many.
    int MergeList(const TObjEvent &reply);
    // Marks the message saved as file and writes its index section unless it has one.
    // False, with nothing changed on disk, when the id is unknown or unsafe or the index
    // cannot be written.
    bool MarkSaved(std::string_view messageId, const std::string &file);
    // Takes the message's section out of the index and gives the FILE it named when
    // that is the message's own file beside the index (else empty); the record stays,
    // no longer saved.
    std::string ForgetSaved(std::string_view messageId);
    // Marks the message read, in its index section too when it has one.
    void MarkRead(std::string_view messageId);
    // Removes the record (a message deleted on the server).
    void Remove(std::string_view messageId);

private:
    std::string m_indexFile;
    std::vector<voiceMailRecord> m_records;
    std::optional<platform::UnreadableFile> m_unreadableIndex;
};
