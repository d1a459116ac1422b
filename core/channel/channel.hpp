#pragma once
// Channels between the threads of the core: many senders, one receiver (the receiving end may be
// shared behind a mutex by its owner). A send fails only when the receiving end is gone; a
// receive reports "disconnected" only when nothing is queued and every sending end is gone.
// Waits block on a condition variable and wake the moment an item arrives.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sdk_core::channel {

enum class RecvError { Empty, Timeout, Disconnected };

namespace detail {

template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable readable;  // an item arrived or the last sender left
    std::condition_variable writable;  // room in a bounded channel, or the receiver left
    std::deque<T> items;
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the item; false (and the item is dropped) when the receiving end is gone. On a
    // bounded channel it waits while the channel is full.
    bool send(T item) const {
        if (!state_) return false;
        std::unique_lock lock(state_->mutex);
        state_->writable.wait(lock, [&] { return !state_->receiver_alive || state_->items.size() < state_->capacity; });
        if (!state_->receiver_alive) return false;
        state_->items.push_back(std::move(item));
        lock.unlock();
        state_->readable.notify_one();
        return true;
    }

    explicit operator bool() const noexcept { return static_cast<bool>(state_); }
    void reset() {
        detach();
        state_.reset();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t);
    explicit Sender(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) { attach(); }
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->readable.notify_all();
    }
    std::shared_ptr<detail::State<T>> state_;
};

template <class T>
class Receiver {
public:
    using Result = std::pair<std::optional<T>, RecvError>;

    Receiver() = default;
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Takes an item if one is queued; otherwise Empty, or Disconnected when no sender is left.
    std::optional<T> try_recv(RecvError* why = nullptr) {
        std::unique_lock lock(state_->mutex);
        return take(lock, why);
    }

    // Waits until an item arrives or no sender is left.
    std::optional<T> recv(RecvError* why = nullptr) {
        std::unique_lock lock(state_->mutex);
        state_->readable.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
        return take(lock, why);
    }

    // Waits until an item arrives, no sender is left, or the deadline passes (Timeout).
    template <class Clock, class Duration>
    std::optional<T> recv_until(std::chrono::time_point<Clock, Duration> deadline, RecvError* why = nullptr) {
        std::unique_lock lock(state_->mutex);
        if (!state_->readable.wait_until(lock, deadline,
                                         [&] { return !state_->items.empty() || state_->senders == 0; })) {
            if (why) *why = RecvError::Timeout;
            return std::nullopt;
        }
        return take(lock, why);
    }

    template <class Rep, class Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout, RecvError* why = nullptr) {
        return recv_until(std::chrono::steady_clock::now() + timeout, why);
    }

    explicit operator bool() const noexcept { return static_cast<bool>(state_); }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t);
    explicit Receiver(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

    std::optional<T> take(std::unique_lock<std::mutex>& lock, RecvError* why) {
        if (!state_->items.empty()) {
            std::optional<T> item(std::move(state_->items.front()));
            state_->items.pop_front();
            lock.unlock();
            state_->writable.notify_one();
            return item;
        }
        if (why) *why = state_->senders == 0 ? RecvError::Disconnected : RecvError::Empty;
        return std::nullopt;
    }
    void close() {
        if (!state_) return;
        std::deque<T> dropped;  // released outside the lock
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->items);
        }
        state_->writable.notify_all();
        state_.reset();
    }
    std::shared_ptr<detail::State<T>> state_;
};

// An unbounded channel, or a bounded one when a capacity is given.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = std::numeric_limits<std::size_t>::max()) {
    auto state = std::make_shared<detail::State<T>>();
    state->capacity = capacity;
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace sdk_core::channel
