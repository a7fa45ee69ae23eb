/*
 * Reads and writes the keyboard messages and splits typed text and long runs of key samples into
 * batches that fit the message limits. On the sending side, KeyEvents::messages cuts long texts
 * with WireKeySample::pieces and groups the samples by count and estimated size; KeyEvents::write
 * then checks each sample before it writes the batch. On the receiving side, KeyEvents::read
 * builds the samples one by one through WireKeySample::read, which applies the same limits on
 * usage and text length. KeyboardState and TextFocus are small messages of their own.
 */
#include "wire/control/KeyboardMessages.h"

#include <memory>
#include <span>

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "wire/control/InputReading.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {
namespace {

enum class KeyEventKind : std::uint8_t { down, up, text };

constexpr std::size_t maximumModifierEntries = 16;
// At 128 per key, a full batch of 64 keys costs 8,192, well below costLimit, so a batch of keys
// alone is closed by its sample count and not by its size.
constexpr std::size_t keySampleCost = 128;
// Charges every text byte at its escaped length, so text that needs no escaping is overestimated
// and the batch errs towards being too small.
constexpr std::size_t bytesPerEscapedTextByte = 6;
constexpr std::size_t textSampleCost = 64;

/// Collects pieces: a unit that would overflow the current piece closes it first.
class PieceBuilder {
public:
    // With 250 bytes held, a unit of 8 would make 258, so the 250 are closed as a piece and the 8
    // start the next one; a total of exactly 256 stays together. A unit is not checked on its own,
    // so callers must pass at most maximumTextBytes or the piece will exceed the limit.
    void add(std::string_view unit) {
        if (!current_.empty() && current_.size() + unit.size() > WireKeySample::maximumTextBytes) {
            pieces_.push_back(std::move(current_));
            // A moved-from string has an unspecified value, so it is cleared before the next unit
            // is appended.
            current_.clear();
        }
        current_.append(unit);
    }
    /// A character too long for any piece goes in scalar by scalar.
    void addByScalars(std::string_view character) {
        std::int32_t offset = 0;
        const auto length = static_cast<std::int32_t>(character.size());
        while (offset < length) {
            const std::int32_t start = offset;
            UChar32 scalar = 0;
            // Only the advance of offset matters here. Ill-formed bytes are stepped over as well
            // and copied unchanged from the source, so joining the pieces still gives back the
            // same bytes.
            U8_NEXT(reinterpret_cast<const std::uint8_t*>(character.data()), offset, length, scalar);
            (void)scalar;
            add(character.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
    }
    // Closes the last open piece, which add leaves pending. The list is moved out, so the builder
    // is spent afterwards.
    std::vector<std::string> finish() {
        if (!current_.empty()) {
            pieces_.push_back(std::move(current_));
        }
        return std::move(pieces_);
    }

private:
    std::string current_;
    std::vector<std::string> pieces_;
};

}  // namespace

template <>
struct WireTokenTable<KeyEventKind> {
    using E = KeyEventKind;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{
        {{E::down, "down"}, {E::up, "up"}, {E::text, "text"}}};
};

std::vector<std::string> WireKeySample::pieces(std::string_view text) {
    PieceBuilder builder;
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the caller's bytes and does not copy them, so the text must stay alive
    // and unchanged while the iterator is in use. It is declared before the iterator and therefore
    // outlives it.
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    // The root locale keeps the cuts independent of the user's language settings.
    std::unique_ptr<icu::BreakIterator> characters(
        U_SUCCESS(status) ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status) : nullptr);
    if (characters) {
        characters->setText(utext.get(), status);
    }
    if (!characters || U_FAILURE(status)) {
        // Without the character rules, cutting between scalars still gives valid pieces.
        builder.addByScalars(text);
        return builder.finish();
    }
    // The break positions of a UTF-8 text are byte offsets.
    std::int32_t start = characters->first();
    // An empty text gives DONE at once, and so no pieces. In the step expression start must take
    // the old end before next() moves on.
    for (std::int32_t end = characters->next(); end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
        const auto character = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        if (character.size() <= maximumTextBytes) {
            builder.add(character);
        } else {
            // The scalars continue in the piece already open. After 200 bytes, a 300-byte
            // character made of 4-byte scalars puts 56 bytes there and the other 244 in the next
            // piece.
            builder.addByScalars(character);
        }
    }
    return builder.finish();
}

void WireKeySample::write(WireKeyModifiers modifiers, ObjectFields& fields) {
    if (modifiers.empty()) {
        return;
    }
    // Has one slot per WireKeyModifier value; a new modifier needs a larger array, or a full set
    // would write past its end.
    std::array<std::string_view, 5> tokens{};
    std::size_t count = 0;
    // Walking the enum cases instead of the set's history gives one fixed order: command inserted
    // before shift is still written as shift, command.
    for (const auto modifier : allCases<WireKeyModifier>()) {
        if (modifiers.contains(modifier)) {
            tokens[count++] = toToken(modifier);
        }
    }
    fields.strings("modifiers", std::span<const std::string_view>(tokens.data(), count));
}

WireKeyModifiers WireKeySample::readModifiers(FieldReader& reader) {
    WireKeyModifiers result;
    if (const auto modifiers = reader.optionalTokens<WireKeyModifier>("modifiers", maximumModifierEntries)) {
        for (const auto modifier : *modifiers) {
            result.insert(modifier);
        }
    }
    return result;
}

void WireKeySample::write(ObjectFields& fields) const {
    std::visit(
        [&fields](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, WireKeyEvent::Text>) {
                fields.token("event", KeyEventKind::text);
                fields.string("text", e.text);
            } else {
                fields.token("event", std::is_same_v<T, WireKeyEvent::Down> ? KeyEventKind::down : KeyEventKind::up);
                fields.integer("usage", e.usage);
                write(e.modifiers, fields);
            }
        },
        event.value);
    fields.integer("time", time.nanoseconds());
}

WireKeySample WireKeySample::read(FieldReader& reader) {
    WireKeySample sample;
    const auto kind = reader.token<KeyEventKind>("event");
    switch (kind) {
        case KeyEventKind::down:
        case KeyEventKind::up: {
            const bool down = kind == KeyEventKind::down;
            // Usage 0 is refused here, which is why KeyEvents::write refuses to send it.
            const auto usage = reader.integer<std::uint16_t>("usage", 1, 65535);
            const auto modifiers = readModifiers(reader);
            sample.event = down ? WireKeyEvent::down(usage, modifiers) : WireKeyEvent::up(usage, modifiers);
            break;
        }
        case KeyEventKind::text: {
            std::string text = reader.string("text", maximumTextBytes);
            // The length passed to string is only an upper bound, so the empty text needs its own
            // check.
            if (text.empty()) {
                reader.fail(FieldFault::outOfRange, "text");
            }
            sample.event = WireKeyEvent::text(std::move(text));
            break;
        }
    }
    sample.time = requiredSampleTime(reader);
    return sample;
}

std::size_t KeyEvents::cost(const WireKeySample& sample) noexcept {
    if (const auto* text = std::get_if<WireKeyEvent::Text>(&sample.event.value)) {
        return bytesPerEscapedTextByte * text->text.size() + textSampleCost;
    }
    return keySampleCost;
}

// Fills one open batch and closes it when the next sample would break a limit. Texts of 256 bytes
// cost 6 * 256 + 64 = 1,600 each: ten make 16,000, and an eleventh would reach 17,600 and so
// starts a new message. No samples give no messages.
std::vector<KeyEvents> KeyEvents::messages(const std::vector<WireKeySample>& samples) {
    std::vector<KeyEvents> result;
    KeyEvents batch;
    std::size_t running = 0;
    auto add = [&](WireKeySample sample) {
        const std::size_t sampleCost = cost(sample);
        // The emptiness test keeps an empty message from being emitted before the first sample.
        if (!batch.samples.empty() &&
            (batch.samples.size() == TouchInputUnits::maximumSamples || running + sampleCost > costLimit)) {
            result.push_back(std::move(batch));
            batch = KeyEvents{};
            running = 0;
        }
        batch.samples.push_back(std::move(sample));
        running += sampleCost;
    };
    for (const auto& sample : samples) {
        const auto* text = std::get_if<WireKeyEvent::Text>(&sample.event.value);
        if (text != nullptr && text->text.size() > WireKeySample::maximumTextBytes) {
            for (auto& piece : WireKeySample::pieces(text->text)) {
                add(WireKeySample{WireKeyEvent::text(std::move(piece)), sample.time});
            }
        } else {
            add(sample);
        }
    }
    if (!batch.samples.empty()) {
        result.push_back(std::move(batch));
    }
    return result;
}

// Checks the samples before anything is written, so a refused batch leaves no partial "samples"
// field. A zero usage in the third sample is reported as samples[2].usage. An empty batch passes
// this loop and is refused by writeBatch.
void KeyEvents::write(ObjectFields& fields) const {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::visit(
            [&](const auto& e) {
                if constexpr (std::is_same_v<std::decay_t<decltype(e)>, WireKeyEvent::Text>) {
                    if (e.text.empty() || e.text.size() > WireKeySample::maximumTextBytes) {
                        refuseSample(kind, i, "text");
                    }
                } else if (e.usage == 0) {
                    refuseSample(kind, i, "usage");
                }
            },
            samples[i].event.value);
    }
    writeBatch(fields, kind, samples, [](ObjectFields& inner, const WireKeySample& s) { s.write(inner); });
}

KeyEvents KeyEvents::read(FieldReader& reader) {
    // The callback has to return an optional, but a key sample is never skipped: it is either read
    // in full or fails through the reader.
    return {reader.samples<WireKeySample>(
        [](FieldReader& inner) { return std::optional<WireKeySample>(WireKeySample::read(inner)); })};
}

void KeyboardState::write(ObjectFields& fields) const { fields.boolean("onScreen", onScreen); }

KeyboardState KeyboardState::read(FieldReader& reader) { return {reader.boolean("onScreen")}; }

void TextFocus::write(ObjectFields& fields) const {
    // Writing nothing is how "no focus" is sent; read recognises it by the missing frame.
    if (!field) {
        return;
    }
    field->frame.write(fields, "frame");
    if (field->caret) {
        field->caret->write(fields, "caret");
    }
    // Flags are sent only when true, and read takes an absent flag as false.
    if (field->isSecure) {
        fields.boolean("secure", true);
    }
    if (field->reveals) {
        fields.boolean("reveal", true);
    }
}

TextFocus TextFocus::read(FieldReader& reader) {
    const auto readRect = [](FieldReader& inner) { return WirePictureRect::read(inner); };
    auto frame = reader.optionalNested("frame", readRect);
    if (!frame) {
        // No focused field: whatever else came is reported as ignored.
        return {};
    }
    WireFocusedField field;
    field.frame = *frame;
    field.caret = reader.optionalNested("caret", readRect);
    field.isSecure = reader.optionalBool("secure").value_or(false);
    field.reveals = reader.optionalBool("reveal").value_or(false);
    return {field};
}

}  // namespace ov::wire
