#pragma once
// Numbers handed from one thread to another, in order: block numbers, byte counts. Push never
// blocks (its users bound what they push); Pop waits for a number or for the queue to close.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace zuv::emu {

class HandOffQueue {
public:
    void Push(std::size_t Value)
    {
        {
            std::lock_guard lock(FLock);
            FValues.push_back(Value);
        }
        FReady.notify_one();
    }
    // Ends the stream: Pop returns what is left, then false.
    void Close()
    {
        {
            std::lock_guard lock(FLock);
            FClosed = true;
        }
        FReady.notify_all();
    }
    // Waits for the next number. False once the queue is closed and empty.
    bool Pop(std::size_t& Value)
    {
        std::unique_lock lock(FLock);
        FReady.wait(lock, [this] { return !FValues.empty() || FClosed; });
        if (FValues.empty())
            return false;
        Value = FValues.front();
        FValues.pop_front();
        return true;
    }

private:
    std::mutex FLock;
    std::condition_variable FReady;
    std::deque<std::size_t> FValues;
    bool FClosed = false;
};

} // namespace zuv::emu
