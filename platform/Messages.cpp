#include "platform/Messages.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>
#include <string>

// Both calls ride on Qt's queued invocations with the target's QObject as context: a queued
// call whose context object is destroyed before delivery is discarded by Qt, which gives
// messages to closed windows the behaviour the program relies on.

CMsgTarget::~CMsgTarget() = default;

bool PostMessage(CMsgTarget* target, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!target) return false;
    QObject* owner = target->MsgObject();
    if (!owner) return false;
    return QMetaObject::invokeMethod(
        owner, [target, msg, wParam, lParam] { target->OnMessage(msg, wParam, lParam); },
        Qt::QueuedConnection);
}

namespace {

// Rides in the queued call: when Qt discards the call undelivered (its context object went),
// the payload goes with it.
struct OwnedPayload {
    OwnedPayload(WPARAM w, WParamDrop d) : wParam(w), drop(d) {}
    OwnedPayload(const OwnedPayload&) = delete;
    OwnedPayload& operator=(const OwnedPayload&) = delete;
    WPARAM wParam;
    WParamDrop drop;
    bool delivered = false;
    ~OwnedPayload() {
        if (!delivered && wParam) drop(wParam);
    }
};

}  // namespace

bool PostOwnedMessage(CMsgTarget* target, UINT msg, WPARAM wParam, LPARAM lParam, WParamDrop drop) {
    auto payload = std::make_shared<OwnedPayload>(wParam, drop);
    QObject* owner = target ? target->MsgObject() : nullptr;
    if (!owner) return false;
    return QMetaObject::invokeMethod(
        owner,
        [target, msg, lParam, payload] {
            payload->delivered = true;
            target->OnMessage(msg, payload->wParam, lParam);
        },
        Qt::QueuedConnection);
}

LRESULT SendMessage(CMsgTarget* target, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!target) return 0;
    QObject* owner = target->MsgObject();
    if (!owner || owner->thread() == QThread::currentThread())
        return target->OnMessage(msg, wParam, lParam);
    LRESULT result = 0;
    QPointer<QObject> guard(owner);
    QMetaObject::invokeMethod(
        owner,
        [&] {
            if (guard) result = target->OnMessage(msg, wParam, lParam);
        },
        Qt::BlockingQueuedConnection);
    return result;
}

UINT RegisterWindowMessage(const char* name) {
    static std::mutex lock;
    static std::map<std::string, UINT> ids;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = ids.try_emplace(name, 0xC000 + static_cast<UINT>(ids.size()));
    (void)added;
    return it->second;
}
