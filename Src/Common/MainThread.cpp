#include "Common/MainThread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace MainThread {

namespace {

// A call handed over by a worker. A waiting worker keeps it on its stack until Done is set; a
// posted one belongs to the queue, which deletes it once it has run or was cancelled.
struct TCall {
    std::function<void()> Fn;
    std::exception_ptr Error;
    bool Done = false;
    bool Posted = false;
    const void* Owner = nullptr;
};

// Guards every variable below and the Error and Done of each queued call.
std::mutex Mutex;
std::condition_variable CallDone;
std::deque<TCall*> Queue;
std::thread::id MainId;
bool MainIdSet = false;
std::function<void()> WakeHook;

bool IsMainThreadLocked() {
    if (!MainIdSet) {
        MainId = std::this_thread::get_id();
        MainIdSet = true;
    }
    return MainId == std::this_thread::get_id();
}

// Queues the call unless this is the main thread, and then wakes the main thread (outside the
// lock: the hook may post to an event loop that takes locks of its own). False on the main thread,
// where the caller runs the call itself.
bool QueueFromWorker(TCall* call) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (IsMainThreadLocked()) return false;
        Queue.push_back(call);
        hook = WakeHook;
    }
    if (hook) hook();
    return true;
}

} // namespace

void SetMainThreadId(std::thread::id id) {
    std::lock_guard<std::mutex> lock(Mutex);
    MainId = id;
    MainIdSet = true;
}

bool IsMainThread() {
    std::lock_guard<std::mutex> lock(Mutex);
    return IsMainThreadLocked();
}

void Synchronize(std::function<void()> fn) {
    TCall call{std::move(fn), nullptr, false};
    if (!QueueFromWorker(&call)) {
        call.Fn();
        return;
    }
    std::unique_lock<std::mutex> lock(Mutex);
    CallDone.wait(lock, [&] { return call.Done; });
    if (call.Error) std::rethrow_exception(call.Error);
}

void Post(const void* owner, std::function<void()> fn) {
    auto call = std::make_unique<TCall>();
    call->Fn = std::move(fn);
    call->Posted = true;
    call->Owner = owner;
    // handed to the queue before it is queued: the main thread may run and delete it at once
    TCall* queued = call.release();
    if (QueueFromWorker(queued)) return;
    call.reset(queued);
    call->Fn();
}

void Cancel(const void* owner) {
    std::vector<TCall*> dropped;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        const auto cancelled = [owner](const TCall* call) { return call->Posted && call->Owner == owner; };
        std::copy_if(Queue.begin(), Queue.end(), std::back_inserter(dropped), cancelled);
        Queue.erase(std::remove_if(Queue.begin(), Queue.end(), cancelled), Queue.end());
    }
    // outside the lock: a call's captures may hold objects whose destruction takes locks
    for (TCall* call : dropped)
        delete call;
}

bool CheckSynchronize() {
    std::unique_lock<std::mutex> lock(Mutex);
    if (!IsMainThreadLocked()) return false;
    // Calls are taken one at a time so that a call which itself waits and keeps checking (a
    // nested CheckSynchronize) runs the calls behind it; the count bounds the loop to the calls
    // queued on entry, so workers that keep queuing cannot hold the main thread here.
    size_t left = Queue.size();
    bool ran = false;
    while (left-- > 0 && !Queue.empty()) {
        TCall* call = Queue.front();
        Queue.pop_front();
        lock.unlock();
        if (call->Posted) {
            // nobody waits for it: a failure is the main thread's own, like any of its handlers'
            const std::unique_ptr<TCall> owned(call);
            owned->Fn();
            ran = true;
            lock.lock();
            continue;
        }
        std::exception_ptr error;
        try {
            call->Fn();
        } catch (...) {
            error = std::current_exception();
        }
        ran = true;
        lock.lock();
        call->Error = error;
        call->Done = true;
        CallDone.notify_all();
    }
    return ran;
}

void SetWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(Mutex);
    WakeHook = std::move(hook);
}

} // namespace MainThread
