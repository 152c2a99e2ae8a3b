#pragma once
// The reference counts and borrows behind the runtime's shared payloads: a
// plain, non-atomic count, as a payload never leaves the thread that made it.
#include <cstddef>
#include <utility>

#include "vo/defect.h"

namespace vo {

// Base of every shared payload: a plain count, never atomic.
struct RcBox {
    std::size_t refs = 0;
    RcBox() = default;
    RcBox(const RcBox&) = delete;
    RcBox& operator=(const RcBox&) = delete;
    virtual ~RcBox() = default;
};

// An owning handle to an RcBox-derived object (closure cells and such).
template <class T>
class Rc {
public:
    Rc() = default;
    explicit Rc(T* p) : p_(p) { if (p_) ++p_->refs; }
    template <class... Args>
    static Rc make(Args&&... args) { return Rc(new T(std::forward<Args>(args)...)); }
    Rc(const Rc& o) : p_(o.p_) { if (p_) ++p_->refs; }
    Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Rc& operator=(Rc o) noexcept { std::swap(p_, o.p_); return *this; }
    ~Rc() { if (p_ && --p_->refs == 0) delete p_; }
    T* get() const { return p_; }
    T& operator*() const { return *p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const Rc& a, const Rc& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

// The one-writer rule of a mutable container: any number of readers, or one
// writer. A conflicting request is a defect, never a PyErr.
class BorrowFlag {
public:
    void lock_shared() {
        VO_ASSERT(state_ >= 0, "a container is read while it is being changed");
        ++state_;
    }
    void unlock_shared() { --state_; }
    void lock_exclusive() {
        VO_ASSERT(state_ == 0, "a container is changed while it is in use");
        state_ = -1;
    }
    void unlock_exclusive() { state_ = 0; }
    bool is_free() const { return state_ == 0; }

private:
    std::int32_t state_ = 0;  // > 0: readers, -1: one writer
};

// A scoped shared borrow: the container's contents, read-only.
template <class T>
class SharedBorrow {
public:
    SharedBorrow(BorrowFlag& flag, const T& data) : flag_(&flag), data_(&data) { flag_->lock_shared(); }
    SharedBorrow(SharedBorrow&& o) noexcept : flag_(std::exchange(o.flag_, nullptr)), data_(o.data_) {}
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;
    SharedBorrow& operator=(SharedBorrow&&) = delete;
    ~SharedBorrow() { if (flag_) flag_->unlock_shared(); }
    const T& operator*() const { return *data_; }
    const T* operator->() const { return data_; }

private:
    BorrowFlag* flag_;
    const T* data_;
};

// A scoped exclusive borrow: the container's contents, writable.
template <class T>
class ExclusiveBorrow {
public:
    ExclusiveBorrow(BorrowFlag& flag, T& data) : flag_(&flag), data_(&data) { flag_->lock_exclusive(); }
    ExclusiveBorrow(ExclusiveBorrow&& o) noexcept : flag_(std::exchange(o.flag_, nullptr)), data_(o.data_) {}
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
    ~ExclusiveBorrow() { if (flag_) flag_->unlock_exclusive(); }
    T& operator*() const { return *data_; }
    T* operator->() const { return data_; }

private:
    BorrowFlag* flag_;
    T* data_;
};

}  // namespace vo
