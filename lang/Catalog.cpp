/*
 * Reads a compiled gettext catalogue (MO) held in memory and answers lookups from it. FromMo
 * checks the tables and each string's bounds up front, then records strings as offset and length
 * pairs, so the lookups can cut them without checking again. Lookup serves both Find and
 * FindPlural, while Entries walks the records in file order.
 */
#include "lang/Catalog.h"

#include <cstring>
#include <utility>

namespace lang {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr char kContextEnd = '\x04';

// Builds the key as the file spells it: context "menu" and id "Open" give "menu", the byte 4, then
// "Open". An empty context adds no separator.
std::string Key(std::string_view context, std::string_view id) {
    if (context.empty()) return std::string(id);
    std::string key(context);
    key += kContextEnd;
    key += id;
    return key;
}

}  // namespace

std::optional<Catalog> Catalog::FromMo(std::string bytes) {
    Catalog catalog;
    catalog.bytes_ = std::move(bytes);
    const std::string& data = catalog.bytes_;
    if (data.size() < 28) return std::nullopt;
    std::uint32_t magic = 0;
    std::memcpy(&magic, data.data(), 4);
    // The magic number shows the file's byte order: if it matches only when reversed, word
    // reverses each number it reads.
    const bool swapped = magic != kMagic;
    if (swapped && magic != __builtin_bswap32(kMagic)) return std::nullopt;
    auto word = [&](std::size_t at, std::uint32_t& out) {
        if (at > data.size() || data.size() - at < 4) return false;
        std::memcpy(&out, data.data() + at, 4);
        if (swapped) out = __builtin_bswap32(out);
        return true;
    };
    std::uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    if (!word(4, revision) || !word(8, count) || !word(12, originals) || !word(16, translations))
        return std::nullopt;
    // The upper half of the revision is the major number; 0 and 1 are accepted with any minor.
    // Bounding count by the file size keeps a corrupt value from causing a huge reserve below.
    if ((revision >> 16) > 1 || count > data.size() / 8) return std::nullopt;
    auto text = [&](std::uint32_t table, std::uint32_t i, Span& out) {
        std::uint32_t length = 0, offset = 0;
        if (!word(std::size_t{table} + 8u * i, length) || !word(std::size_t{table} + 8u * i + 4, offset))
            return false;
        // The length leaves out the closing NUL, which must also lie inside the data. With 100
        // bytes and offset 90, length 9 passes if byte 99 is NUL; length 10 fails.
        if (offset > data.size() || data.size() - offset <= length || data[offset + length] != '\0') return false;
        out = {offset, length};
        return true;
    };
    catalog.entries_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Found entry;
        if (!text(originals, i, entry.original) || !text(translations, i, entry.translation)) return std::nullopt;
        catalog.entries_.push_back(entry);
        std::string_view original = catalog.View(entry.original);
        // A plural entry stores singular, NUL, plural; the singular alone is the key.
        std::string_view key = original.substr(0, original.find('\0'));
        if (!key.empty()) {
            catalog.byKey_.emplace(std::string(key), i);
            continue;
        }
        // The empty key marks the header entry, which stays out of byKey_, so looking up an empty
        // id without context finds nothing.
        std::string_view header = catalog.View(entry.translation);
        if (std::optional<PluralRule> rule = PluralRule::FromHeader(header)) catalog.rule_ = *rule;
        if (std::size_t at = header.find("Language:"); at != std::string_view::npos) {
            std::string_view value = header.substr(at + 9);
            value = value.substr(0, value.find('\n'));
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            catalog.language_ = std::string(value);
        }
    }
    return catalog;
}

const Catalog::Found* Catalog::Lookup(std::string_view context, std::string_view id) const {
    auto found = byKey_.find(Key(context, id));
    return found == byKey_.end() ? nullptr : &entries_[found->second];
}

// The view points into the catalogue's bytes and must not outlive them. An empty translation comes
// back as an empty view, not as none.
std::optional<std::string_view> Catalog::Find(std::string_view context, std::string_view id) const {
    const Found* found = Lookup(context, id);
    if (found == nullptr) return std::nullopt;
    std::string_view translation = View(found->translation);
    return translation.substr(0, translation.find('\0'));
}

std::optional<std::string_view> Catalog::FindPlural(std::string_view context, std::string_view id,
                                                    std::uint64_t n) const {
    const Found* found = Lookup(context, id);
    if (found == nullptr) return std::nullopt;
    std::string_view forms = View(found->translation);
    // Each pass drops one form: with "file", NUL, "files", form 1 leaves "files", and form 2 runs
    // out and gives none.
    for (int form = rule_.FormFor(n); form > 0; --form) {
        std::size_t end = forms.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        forms.remove_prefix(end + 1);
    }
    return forms.substr(0, forms.find('\0'));
}

std::vector<Catalog::Entry> Catalog::Entries() const {
    std::vector<Entry> out;
    for (const Found& found : entries_) {
        std::string_view original = View(found.original);
        Entry entry;
        if (std::size_t end = original.find(kContextEnd); end != std::string_view::npos) {
            entry.context = original.substr(0, end);
            original.remove_prefix(end + 1);
        }
        std::size_t split = original.find('\0');
        entry.id = original.substr(0, split);
        if (split != std::string_view::npos) entry.plural = original.substr(split + 1);
        if (entry.id.empty() && entry.context.empty()) continue;
        // The end is tested after the push, so even an empty translation yields one form.
        for (std::string_view forms = View(found.translation);;) {
            std::size_t end = forms.find('\0');
            entry.forms.push_back(forms.substr(0, end));
            if (end == std::string_view::npos) break;
            forms.remove_prefix(end + 1);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace lang
