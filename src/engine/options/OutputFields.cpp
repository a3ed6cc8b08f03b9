/*
 * Converts an output record to and from name/text pairs using kOutputFields. ChangedOutputFields
 * compares the record with a default-constructed one and, in table order, emits the name, text and
 * a non-text flag for each field that differs. SetOutputField does the reverse for one field: it
 * finds the name, parses the text by the member's type and writes it into the record or its
 * Metadata. Failures are reported through the error string and the return value, never by
 * throwing.
 */
#include "engine/options/OutputFields.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "core/Ini.h"
#include "engine/options/OutputFieldTable.h"

namespace mw {

namespace {

// ParseIniInteger is tried first. Otherwise the text must be a base-10 long long with nothing
// after it, and an empty string or overflow fails.
bool ParseNumber(std::string_view text, long long& value) {
    const std::string copy(text);
    if (const std::optional<int> small = ParseIniInteger(copy)) {
        value = *small;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(copy.c_str(), &end, 10);
    return !copy.empty() && *end == '\0' && errno == 0;
}

// Succeeds when strtod consumes the whole, non-empty text.
bool ParseReal(std::string_view text, double& value) {
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return !copy.empty() && *end == '\0';
}

template <typename Value>
std::string Text(const Value& value) {
    if constexpr (std::is_same_v<Value, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<Value, bool>) {
        return value ? "1" : "0";
    } else if constexpr (std::is_floating_point_v<Value>) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    } else {
        return std::to_string(value);
    }
}

}  // namespace

std::vector<OutputFieldValue> ChangedOutputFields(const TOutputOptions& options) {
    // A default-constructed record is the baseline, so only fields changed from their defaults are
    // emitted.
    const TOutputOptions defaults;
    std::vector<OutputFieldValue> changed;
    for (const NamedField& field : kOutputFields) {
        std::visit(
            [&](auto member) {
                using Member = decltype(member);
                // Text metadata fields are flagged false; numeric metadata fields in the next
                // branch are flagged true.
                if constexpr (std::is_member_object_pointer_v<Member> &&
                              std::is_same_v<Member, std::string TStreamInfo::*>) {
                    if (options.Metadata.*member != defaults.Metadata.*member) {
                        changed.push_back(
                            {std::string(field.Name), Text(options.Metadata.*member), false});
                    }
                } else if constexpr (std::is_same_v<Member, std::int32_t TStreamInfo::*> ||
                                     std::is_same_v<Member, double TStreamInfo::*>) {
                    if (options.Metadata.*member != defaults.Metadata.*member) {
                        changed.push_back(
                            {std::string(field.Name), Text(options.Metadata.*member), true});
                    }
                } else {
                    // Fields of TOutputOptions are flagged true unless they are strings, so bool,
                    // integer and float fields all count as non-text.
                    if (options.*member != defaults.*member) {
                        using Value = std::remove_cvref_t<decltype(options.*member)>;
                        changed.push_back({std::string(field.Name), Text(options.*member),
                                           !std::is_same_v<Value, std::string>});
                    }
                }
            },
            field.Member);
    }
    return changed;
}

bool SetOutputField(TOutputOptions& options, std::string_view name, std::string_view value,
                    std::string& error) {
    // Only the first row with this name is used, and the function returns from inside the loop.
    // Strings are stored verbatim; bools become true for any nonzero number.
    for (const NamedField& field : kOutputFields) {
        if (field.Name != name) {
            continue;
        }
        long long number = 0;
        double real = 0;
        bool ok = true;
        std::visit(
            [&](auto member) {
                using Member = decltype(member);
                if constexpr (std::is_same_v<Member, std::string TOutputOptions::*>) {
                    options.*member = std::string(value);
                } else if constexpr (std::is_same_v<Member, std::string TStreamInfo::*>) {
                    options.Metadata.*member = std::string(value);
                } else if constexpr (std::is_same_v<Member, bool TOutputOptions::*>) {
                    ok = ParseNumber(value, number);
                    options.*member = number != 0;
                } else if constexpr (std::is_same_v<Member, float TOutputOptions::*>) {
                    ok = ParseReal(value, real);
                    options.*member = static_cast<float>(real);
                } else if constexpr (std::is_same_v<Member, double TStreamInfo::*>) {
                    ok = ParseReal(value, real);
                    options.Metadata.*member = real;
                } else if constexpr (std::is_same_v<Member, std::int32_t TStreamInfo::*>) {
                    ok = ParseNumber(value, number);
                    options.Metadata.*member = static_cast<std::int32_t>(number);
                } else if constexpr (std::is_same_v<Member, std::int32_t TOutputOptions::*>) {
                    ok = ParseNumber(value, number);
                    options.*member = static_cast<std::int32_t>(number);
                } else if constexpr (std::is_same_v<Member, std::uint32_t TOutputOptions::*>) {
                    ok = ParseNumber(value, number);
                    options.*member = static_cast<std::uint32_t>(number);
                } else {
                    ok = ParseNumber(value, number);
                    options.*member = static_cast<std::int64_t>(number);
                }
            },
            field.Member);
        if (!ok) {
            error = "the field " + std::string(name) + " takes a number, not '" +
                    std::string(value) + "'";
        }
        return ok;
    }
    // Reached only when no row has the name; the record is left unchanged.
    error = "no output field is named " + std::string(name);
    return false;
}

}  // namespace mw
