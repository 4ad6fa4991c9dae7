/*
 * Builds a TObjFileTransfers over a FakeKvLibrary for each test and keeps a raw pointer to the
 * fake, so tests can read the calls it recorded after the manager takes ownership. Test files are
 * written under the temporary home. Posted items reach the receiver only when pump runs.
 */
#pragma once
// A transfer manager over the fake library, with a recording window and hub; posted
// items run when the test pumps them.

#include "contacts/transfer/ObjFileTransfers.h"
#include "tests/contacts/transfer/FakeKvLibrary.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>

#include <fstream>
#include <memory>
#include <string>

class TransferFixture : public TempHomeTest {
protected:
    TransferFixture()
    {
        auto library = std::make_unique<FakeKvLibrary>();
        // Taken before the move below, because library is empty once moved.
        fake = library.get();
        transfers = std::make_unique<TObjFileTransfers>(std::move(library), &receiver, host, "-1", "", 0);
        transfers->Kelvarin().SetSignallingComm(&comm);
    }

    // Delivers only events already posted to receiver; event type 0 sends posted events of every
    // type.
    void pump() { QCoreApplication::sendPostedEvents(&receiver, 0); }

    std::string writeFile(const std::string &name, const std::string &bytes)
    {
        const std::string path = m_home.path() + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string readFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<TFileTransferInfo> record(int32_t id)
    {
        // Null when no session has this id or when its info is not a TFileTransferInfo.
        return std::dynamic_pointer_cast<TFileTransferInfo>(transfers->Kelvarin().FindSessionInfo(id));
    }

    bool called(const std::string &call) const
    {
        // An exact match against any recorded call string, wherever it appears in the list.
        return std::find(fake->calls.begin(), fake->calls.end(), call) != fake->calls.end();
    }

    ThreadEventReceiver receiver;
    RecordingTransferHost host;
    FakeTransSender comm;
    FakeKvLibrary *fake = nullptr;
    std::unique_ptr<TObjFileTransfers> transfers;
};
