#pragma once
// Address space kept back for the caller while extra threads take theirs: one PROT_NONE
// mapping held for the while and given back after, so threads never take the caller's last.

#include <cstddef>

namespace stable_stretch {

class AddressHeadroom {
public:
    // What the caller keeps: its own later small allocations, messages and stack growth,
    // which under an address-space limit must not fail because threads took the room.
    static constexpr std::size_t kBytes = std::size_t{16} << 20U;

    AddressHeadroom();
    ~AddressHeadroom();
    AddressHeadroom(const AddressHeadroom&) = delete;
    AddressHeadroom& operator=(const AddressHeadroom&) = delete;
    AddressHeadroom(AddressHeadroom&&) = delete;
    AddressHeadroom& operator=(AddressHeadroom&&) = delete;

    // Whether the room could be had: when not, the caller is already short and extra threads
    // would take what it needs.
    [[nodiscard]] bool held() const { return held_ != nullptr; }

private:
    void* held_ = nullptr;
};

}  // namespace stable_stretch
