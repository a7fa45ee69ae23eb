/*
 * Writes and reads whether the display's files may be reached and, when allowed, under which epoch
 * and roots. The "access" token decides the shape: the other three states carry nothing more.
 * Outgoing values are checked before the first field is written, and incoming ones as they are
 * read.
 */
#include "wire/files/FilesAccessState.h"

#include <fmt/format.h>

#include "wire/files/FilesFields.h"
#include "wire/files/FilesLimits.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

// The "access" token of each alternative of the state, in the same order.
enum class Access : std::uint8_t { allowed, awaitingApproval, denied, notShared };

}  // namespace

// Reopened outside the unnamed namespace because a specialization must be declared in a namespace
// that encloses its template.
template <>
struct WireTokenTable<Access> {
    static constexpr std::array<std::pair<Access, std::string_view>, 4> entries{{{Access::allowed, "allowed"},
                                                                                 {Access::awaitingApproval, "awaitingApproval"},
                                                                                 {Access::denied, "denied"},
                                                                                 {Access::notShared, "notShared"}}};
};

namespace {

constexpr MessageKind kKind = FilesAccessState::kind;

// Mirrors the bounds that read applies to the epoch and the number of roots, so an empty list is
// refused on both sides.
void check(const FilesAccessState::Allowed& allowed) {
    filesFields::checkRange(kKind, "epoch", allowed.epoch, 1, UINT32_MAX);
    filesFields::checkRange(kKind, "roots", allowed.roots.size(), 1, FilesLimits::maximumRoots);
    for (std::size_t i = 0; i < allowed.roots.size(); ++i) {
        // The index goes into the field's path, so a bad name in the second root is reported at
        // "roots[1].name".
        filesFields::checkName(kKind, fmt::format("roots[{}].name", i), allowed.roots[i].name);
    }
}

FileRoot readRoot(FieldReader& reader) {
    FileRoot root;
    root.id = reader.integer<std::uint32_t>("id", 0, UINT32_MAX);
    root.kind = reader.token<WireFileRootKind>("kind");
    root.name = filesFields::name(reader, "name");
    root.capacity = reader.integer<std::uint64_t>("capacity", 0, UINT64_MAX);
    root.available = reader.integer<std::uint64_t>("available", 0, UINT64_MAX);
    // A missing "readOnly" means false, which matches the writer leaving it out.
    root.readOnly = reader.optionalBool("readOnly").value_or(false);
    return root;
}

}  // namespace

void FilesAccessState::write(ObjectFields& fields) const {
    const auto* allowed = std::get_if<Allowed>(&state);
    if (allowed != nullptr) {
        // Checking here, ahead of the access token, keeps a refused state from leaving a
        // half-written object.
        check(*allowed);
    }
    // The variant's index is cast straight to the enum, so both must list the states in the same
    // order. Reordering just one would still compile but send the wrong token.
    fields.token("access", static_cast<Access>(state.index()));
    if (allowed == nullptr) {
        return;
    }
    fields.integer("epoch", allowed->epoch);
    fields.objects("roots", allowed->roots, [](ObjectFields& root, const FileRoot& value) {
        root.integer("id", value.id);
        root.token("kind", value.kind);
        root.string("name", value.name);
        root.integer("capacity", value.capacity);
        root.integer("available", value.available);
        // Written only when true; the reader restores false from its absence, so the value
        // survives the round trip.
        if (value.readOnly) {
            root.boolean("readOnly", true);
        }
    });
}

FilesAccessState FilesAccessState::read(FieldReader& reader) {
    // The three states without roots return at once, so an epoch or roots sent with them are never
    // read here.
    switch (reader.token<Access>("access")) {
        case Access::awaitingApproval: return awaitingApproval();
        case Access::denied: return denied();
        case Access::notShared: return notShared();
        case Access::allowed: break;
    }
    const auto epoch = reader.integer<std::uint32_t>("epoch", 1, UINT32_MAX);
    const auto* elements = reader.optionalArray("roots", FilesLimits::maximumRoots);
    // An absent array and an empty one are different faults: the first is missing, the second is
    // out of range below.
    if (elements == nullptr) {
        reader.fail(FieldFault::missing, "roots");
    }
    // Each element gets its own reader, which readRoot uses for the fields of that one root.
    auto roots = reader.objects<FileRoot>(*elements, "roots", [](FieldReader& inner) { return readRoot(inner); });
    if (roots.empty()) {
        reader.fail(FieldFault::outOfRange, "roots");
    }
    return allowed(epoch, std::move(roots));
}

}  // namespace ov::wire
