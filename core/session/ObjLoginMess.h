#pragma once
// The messages the server keeps for the user at login: asked for once when made (TRANS
// 26), and the reply (event 120) taken in. Nothing is shown, saved or answered; the
// messages of the last reply stay readable in memory for the signed-in period.
//
// Needs: the hub's event queue (it registers the listener "OBJ_LOGINMESS" there and
// removes it when destroyed) and the request sender; both must outlive it. Main thread
// only.

#include <string>
#include <utility>
#include <vector>

class TObjEvent;
class TObjEventListener;
class TObjEventQue;
class TObjTransExec;

class TObjLoginMess {
public:
    // One MESSAGE of the reply: its attributes, name and value, in the order sent.
    using Message = std::vector<std::pair<std::string, std::string>>;

    TObjLoginMess(TObjEventQue &queue, TObjTransExec &trans);
    ~TObjLoginMess();
    TObjLoginMess(const TObjLoginMess &) = delete;
    TObjLoginMess &operator=(const TObjLoginMess &) = delete;

    // The MESSAGE tags of the last reply; empty before one came.
    const std::vector<Message> &GetMessages() const { return m_messages; }

private:
    void ServerEvent(const TObjEvent &event);

    TObjEventQue &m_queue;
    TObjEventListener *m_listener; // owned by the queue
    std::vector<Message> m_messages;
};
