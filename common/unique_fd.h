#pragma once
// An owned POSIX file descriptor, closed when the owner goes: the one owning descriptor type of
// the project.

#include <unistd.h>

#include <utility>

namespace zuv {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int Fd) : FFd(Fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(UniqueFd&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
    UniqueFd& operator=(UniqueFd&& Other) noexcept
    {
        if (this != &Other) {
            Close();
            FFd = std::exchange(Other.FFd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    // Gives the descriptor up without closing it; the owner is then empty. Returns it (-1
    // when there was none).
    int Release() { return std::exchange(FFd, -1); }
    // Closes now; false when close reports an error (for a written file: data may be lost).
    bool Close()
    {
        if (FFd < 0)
            return true;
        const int rc = ::close(std::exchange(FFd, -1));
        return rc == 0;
    }

private:
    int FFd = -1;
};

} // namespace zuv
