#pragma once
// What the peer-to-peer transfers need of the window that shows them: the transfer rows,
// the "File Transfers" tab, the accept dialog, an error box and the shell. The main
// window implements it; every call comes on the main thread.

#include <cstdint>
#include <string>

class FileTransferHost {
public:
    virtual ~FileTransferHost() = default;
    // An offer arrived from the user the service identified as peerUid, who calls
    // themselves remoteUser: ask where to save it (fileName is already a plain
    // name, in UTF-8).
    virtual void ShowAcceptFile(int32_t transId, int32_t peerUid, const std::string &remoteUser,
                                const std::string &fileName) = 0;
    virtual void ShowFileTransfersTab() = 0;
    virtual void AddTransferRow(const std::string &remoteUser, const std::string &path, int32_t transId, bool receiver,
                                int64_t size) = 0;
    virtual void SetTransferProgress(int32_t transId, int64_t bytes) = 0;
    virtual void SetTransferDone(int32_t transId) = 0;
    virtual void SetTransferCrcFailed(int32_t transId, uint32_t crc, uint32_t remoteCrc) = 0;
    virtual void SetTransferCancelled(int32_t transId) = 0;
    virtual void RemoveTransferRow(int32_t transId) = 0;
    // "info_file_receive_failed" with the path and the failure.
    virtual void ShowReceiveFailed(const std::string &path, const std::string &message) = 0;
    // Opens a file or folder with the desktop's default application.
    virtual void OpenPath(const std::string &path) = 0;
};
