#pragma once
// The one error type of the program. Every fallible operation returns its value or
// a CliError; errors travel up unchanged to the driver, which alone prints them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace brx {

// Chosen by a handler on a Research error; it only selects remediation texts.
enum class ErrorHint : std::uint8_t { None = 0, DeleteGuardrail = 1, GiftClaim = 2 };

namespace err {
struct Args {
  std::string message;
};
// No identity whose token can be used: the store holds none, or the active one's
// token holds a control character, which no request header can carry (that
// identity's name is then given; it is fixed by saving a new token, not by waiting).
struct MissingCredentials {
  std::optional<std::string> unsendable;
};
struct IdentityRequired {
  std::vector<std::string> identities;  // ascending
};
struct Api {
  std::uint16_t status = 0;
  std::string code;  // may be empty
  std::string title;
  std::optional<std::uint64_t> retry_after_ms;
  // Set by the write rule when a write is answered 429 or 5xx: such an answer may come
  // from a gateway or an overloaded platform after the write was taken, so its outcome
  // is unknown, and this command (the write's verify command) shows whether it landed.
  std::optional<std::string> verify_with{};
};
struct Research {
  std::uint16_t http_status = 0;
  std::int64_t code = 0;
  std::string msg;
  bool is_read = false;
  std::optional<std::uint64_t> retry_after_ms;
  ErrorHint hint = ErrorHint::None;
  std::optional<std::string> verify_with{};  // as for Api: a write answered 429 or 5xx
};
struct Network {
  std::string message;
};
struct WriteNetwork {
  std::string msg;
  std::string verify_with;  // a fixed command line chosen by the write's handler
};
struct ReadOnly {};
struct Internal {
  std::string message;
};
struct UpgradeFailed {
  std::string channel;
  std::string command;
  std::string message;
};
// The command's result did not reach standard output whole (a full disk, a handle that
// refuses writes). After a write the platform took, the result holds what the agent
// needs next (a run's id, a new code), so it must be looked up, not asked for again.
// A change made on this machine (an identity saved, books installed) is said, so that
// nobody makes it again for want of its result.
struct OutputFailed {
  std::string reason;       // the system's words
  std::string verify_with;  // the write's verify command; empty when nothing was written
  std::string done{};       // the local change made, as a clause ("身份 \"a\" 已保存"); empty when none
};
}  // namespace err

struct CliError {
  using Variant = std::variant<err::Args, err::MissingCredentials, err::IdentityRequired, err::Api,
                               err::Research, err::Network, err::WriteNetwork, err::ReadOnly,
                               err::Internal, err::UpgradeFailed, err::OutputFailed>;
  Variant v;

  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  CliError(T&& x) : v(std::forward<T>(x)) {}  // NOLINT: implicit from each variant on purpose

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&v);
  }
};

template <class T>
using Result = std::expected<T, CliError>;
using Status = std::expected<void, CliError>;

inline std::unexpected<CliError> fail(CliError e) { return std::unexpected<CliError>(std::move(e)); }
inline std::unexpected<CliError> args_error(std::string message) { return fail(err::Args{std::move(message)}); }
inline std::unexpected<CliError> internal_error(std::string message) {
  return fail(err::Internal{std::move(message)});
}

}  // namespace brx
