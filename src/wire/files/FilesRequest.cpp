/*
 * Converts a files request between its operation variant and one flat set of text fields. Each
 * body starts with an id and an operation token, and the token decides which members follow.
 * `write` validates the request through `check` and then visits the active operation; `read`
 * switches on the token and builds the same alternative. A new operation needs a branch in the
 * check, the writer and the reader, with matching member names and limits in all three.
 */
#include "wire/files/FilesRequest.h"

#include "core/common/Overloaded.h"

#include "wire/files/FilesFields.h"
#include "wire/files/FilesLimits.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

constexpr MessageKind kRequestKind = FilesRequest::kind;
using namespace filesFields;

// Tests what the wire rules can refuse: ids, paths, names and the read length. Members whose whole
// integer range is valid, such as a cursor, an offset or a file size, have no check. The visitor
// has no catch-all branch, so an operation added to the variant does not compile until it is
// handled here.
void check(const FilesRequest& request) {
    checkRange(kRequestKind, "id", request.id, 1, UINT32_MAX);
    std::visit(Overloaded{
                   [](const FilesRequest::List& op) { checkPath(kRequestKind, "path", op.address.path); },
                   [](const FilesRequest::Stat& op) { checkPath(kRequestKind, "path", op.address.path); },
                   [](const FilesRequest::Read& op) {
                       checkPath(kRequestKind, "path", op.address.path);
                       // A read must ask for 1 to 4,194,304 bytes, so 0 and 4,194,305 are both
                       // refused. The offset may be any 64-bit value.
                       checkRange(kRequestKind, "length", op.length, 1, FilesLimits::maximumReadLength);
                   },
                   [](const FilesRequest::Upload& op) {
                       // The parent's path and the new name are checked apart because they travel
                       // as separate members; the name is not the last element of the path.
                       checkPath(kRequestKind, "path", op.parent.path);
                       checkName(kRequestKind, "name", op.name);
                   },
                   [](const FilesRequest::Commit& op) { checkRange(kRequestKind, "upload", op.upload, 1, UINT32_MAX); },
                   [](const FilesRequest::Folder& op) {
                       checkPath(kRequestKind, "path", op.parent.path);
                       checkName(kRequestKind, "name", op.name);
                   },
                   [](const FilesRequest::Rename& op) {
                       checkPath(kRequestKind, "path", op.address.path);
                       // The destination is a nested object on the wire, so its fields carry the
                       // "to." prefix and an error there cannot be confused with one in the source
                       // path.
                       checkPath(kRequestKind, "to.path", op.to.path);
                       checkName(kRequestKind, "to.name", op.to.name);
                   },
                   [](const FilesRequest::Trash& op) { checkPath(kRequestKind, "path", op.address.path); },
                   [](const FilesRequest::Cancel& op) { checkRange(kRequestKind, "request", op.request, 1, UINT32_MAX); },
               },
               request.operation);
}

}  // namespace

// Gives the same token that `write` puts in "op", so a name shown elsewhere matches the wire.
std::string_view FilesRequest::name(const Operation& operation) noexcept { return toToken(op(operation)); }

void FilesRequest::write(ObjectFields& fields) const {
    // Runs before the first field is added, so a refused request leaves `fields` untouched.
    check(*this);
    fields.integer("id", id);
    fields.token("op", op(operation));
    std::visit(Overloaded{
                   [&](const List& op) {
                       // The address goes in as flat members beside "id" and "op". `cursor` is
                       // left out when it has no value; 0 is a legal cursor and does not mean
                       // absent.
                       writeAddress(fields, op.address);
                       fields.integerIfPresent("cursor", op.cursor);
                   },
                   [&](const Stat& op) { writeAddress(fields, op.address); },
                   [&](const Read& op) {
                       writeAddress(fields, op.address);
                       writeVersion(fields, "version", op.version);
                       fields.integer("offset", op.offset);
                       fields.integer("length", op.length);
                   },
                   [&](const Upload& op) {
                       writeAddress(fields, op.parent);
                       fields.string("name", op.name);
                       fields.integer("size", op.size);
                       fields.integer("modified", op.modified);
                       // The replaced item and its version travel together in one object: either
                       // both are sent or the object is absent.
                       if (op.replaces) {
                           fields.object("replaces", [&](ObjectFields& inner) {
                               inner.integer("item", op.replaces->item);
                               writeVersion(inner, "version", op.replaces->version);
                           });
                       }
                   },
                   [&](const Commit& op) { fields.integer("upload", op.upload); },
                   [&](const Folder& op) {
                       writeAddress(fields, op.parent);
                       fields.string("name", op.name);
                   },
                   [&](const Rename& op) {
                       writeAddress(fields, op.address);
                       // Written by hand instead of through `writeAddress` because the destination
                       // has no root of its own. The message names a single root, the one in the
                       // source address.
                       fields.object("to", [&](ObjectFields& inner) {
                           inner.strings("path", op.to.path);
                           inner.integer("item", op.to.item);
                           inner.string("name", op.to.name);
                       });
                   },
                   [&](const Trash& op) {
                       writeAddress(fields, op.address);
                       // The version is optional here, unlike in a read, where it is required.
                       if (op.version) {
                           writeVersion(fields, "version", *op.version);
                       }
                   },
                   [&](const Cancel& op) { fields.integer("request", op.request); },
               },
               operation);
}

// Reads the id and operation first, then just the members that operation uses. The helpers are
// qualified with `filesFields::` because the static member `FilesRequest::name` would otherwise
// hide the free function `name`.
FilesRequest FilesRequest::read(FieldReader& reader) {
    const auto id = reader.integer<std::uint32_t>("id", 1, UINT32_MAX);
    const Op op = reader.token<Op>("op");
    switch (op) {
        case Op::list: {
            // Each address is read in its own statement before the members that follow it. The
            // first fault met is the one reported, so this order has to agree with the order in
            // `check`.
            FileAddress address = filesFields::address(reader);
            const auto cursor = reader.optionalInteger<std::uint32_t>("cursor", 0, UINT32_MAX);
            return {id, List{std::move(address), cursor}};
        }
        case Op::stat: return {id, Stat{filesFields::address(reader)}};
        case Op::read: {
            FileAddress address = filesFields::address(reader);
            FileVersion version = filesFields::version(reader, "version");
            const auto offset = reader.integer<std::uint64_t>("offset", 0, UINT64_MAX);
            // The same limits as in `check`: a zero length is refused, so code that receives a
            // `Read` can count on at least 1 byte being asked for.
            const auto length = reader.integer<std::uint32_t>("length", 1, FilesLimits::maximumReadLength);
            return {id, Read{std::move(address), version, offset, length}};
        }
        case Op::upload: {
            FileAddress parent = filesFields::address(reader);
            std::string name = filesFields::name(reader, "name");
            const auto size = reader.integer<std::uint64_t>("size", 0, UINT64_MAX);
            const auto modified = reader.integer<std::int64_t>("modified", INT64_MIN, INT64_MAX);
            // Without "replaces" the upload carries no replaced item. Once the object is present,
            // its item and version are both required, so a half-filled one is refused.
            auto replaces = reader.optionalNested("replaces", [](FieldReader& inner) {
                const auto item = inner.integer<std::uint64_t>("item", 0, UINT64_MAX);
                // Members of a braced initialiser are evaluated left to right, and the item has
                // already been read, so a missing item is reported before a bad version.
                return Replaced{item, filesFields::version(inner, "version")};
            });
            return {id, Upload{std::move(parent), std::move(name), size, modified, std::move(replaces)}};
        }
        case Op::commit: return {id, Commit{reader.integer<std::uint32_t>("upload", 1, UINT32_MAX)}};
        case Op::folder: {
            FileAddress parent = filesFields::address(reader);
            return {id, Folder{std::move(parent), filesFields::name(reader, "name")}};
        }
        case Op::rename: {
            FileAddress address = filesFields::address(reader);
            // `path` and `name` are called on the nested reader, not the outer one; the outer
            // object has its own "path", which belongs to the source address.
            Destination to = reader.nested("to", [](FieldReader& inner) {
                Destination destination;
                destination.path = filesFields::path(inner, "path");
                destination.item = inner.integer<std::uint64_t>("item", 0, UINT64_MAX);
                destination.name = filesFields::name(inner, "name");
                return destination;
            });
            return {id, Rename{std::move(address), std::move(to)}};
        }
        case Op::trash: {
            FileAddress address = filesFields::address(reader);
            // An absent version gives an empty optional, but one that is present and does not
            // decode is still a fault.
            return {id, Trash{std::move(address), filesFields::optionalVersion(reader, "version")}};
        }
        // A cancel carries two numbers, its own `id` and the `request` it refers to. Both must be
        // at least 1.
        case Op::cancel: return {id, Cancel{reader.integer<std::uint32_t>("request", 1, UINT32_MAX)}};
    }
    // Each case above returns, so this is reached when the operation matches none of them. No
    // value is returned afterwards, which relies on `fail` not returning.
    reader.fail(FieldFault::unsupported, "op");
}

}  // namespace ov::wire
