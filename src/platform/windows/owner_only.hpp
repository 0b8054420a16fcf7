#pragma once
// Owner-only security for what the file road creates or makes private (files.cpp).
#include "platform/windows/wide.hpp"

#include <windows.h>
#include <aclapi.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace brx::platform::win {

// The Windows form of modes 0700 and 0600: a protected access list (nothing inherited
// from above) with one entry, the current user's, with full access. A folder's entry
// passes on to the files and folders made inside it.
class OwnerOnly {
 public:
  enum class For { folder, file };

  static std::expected<OwnerOnly, std::string> make(For kind) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::unexpected(win::last_error_message());
    win::Handle token(raw);
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
      return std::unexpected(win::last_error_message());
    }
    OwnerOnly o;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    o.sid_.resize(::GetLengthSid(sid));
    if (!::CopySid(static_cast<DWORD>(o.sid_.size()), o.sid_.data(), sid)) return std::unexpected(win::last_error_message());
    o.inherit_ = kind == For::folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    o.acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + o.sid_.size());
    const auto acl = reinterpret_cast<PACL>(o.acl_.data());
    o.sd_.resize(SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (!::InitializeAcl(acl, static_cast<DWORD>(o.acl_.size()), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, o.inherit_, FILE_ALL_ACCESS, o.sid()) ||
        !::InitializeSecurityDescriptor(o.sd_.data(), SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(o.sd_.data(), TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(o.sd_.data(), SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return std::unexpected(win::last_error_message());
    }
    return o;
  }

  // For what is created with it. The vectors' storage, which the descriptor points
  // into, stays where it is when the object moves.
  SECURITY_ATTRIBUTES attributes() {
    return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), sd_.data(), FALSE};
  }

  // Whether an existing entry has exactly this access list.
  bool holds(const std::filesystem::path& path) const {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(win::api_path(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
      return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    void* ace = nullptr;
    const bool same = ::GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED) != 0 &&
                      dacl != nullptr && dacl->AceCount == 1 && ::GetAce(dacl, 0, &ace) &&
                      static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
                      static_cast<ACE_HEADER*>(ace)->AceFlags == inherit_ &&
                      static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask == FILE_ALL_ACCESS &&
                      ::EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, const_cast<PSID>(sid()));
    ::LocalFree(sd);
    return same;
  }

  // Gives an existing entry this access list; what inherits from it below follows.
  std::expected<void, std::string> apply(const std::filesystem::path& path) {
    std::wstring name = win::api_path(path);  // the call takes a name it may write to
    const DWORD e = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, reinterpret_cast<PACL>(acl_.data()), nullptr);
    if (e != ERROR_SUCCESS) return std::unexpected(win::system_message(e));
    return {};
  }

 private:
  OwnerOnly() = default;
  PSID sid() const { return const_cast<unsigned char*>(sid_.data()); }

  std::vector<unsigned char> sid_;
  std::vector<unsigned char> acl_;
  std::vector<unsigned char> sd_;
  BYTE inherit_ = 0;
};

}  // namespace brx::platform::win
