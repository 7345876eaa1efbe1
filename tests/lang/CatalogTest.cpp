/*
 * Reads one sample catalog in gettext's compiled format and checks lookups by context and id,
 * plural forms, the refusal of damaged bytes, and that a copy outlives its source. The tests share
 * no state: each loads the sample again through SampleBytes.
 */
#include "lang/Catalog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string SampleBytes() {
    // Binary mode keeps the bytes as they are on disk; the format finds its texts by byte offset,
    // so a changed line end would shift them.
    std::ifstream in(SICBO_SAMPLE_MO, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Catalog, ReadsWhatMsgfmtCompiled) {
    std::optional<lang::Catalog> catalog = lang::Catalog::FromMo(SampleBytes());
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->language(), "pl");
    EXPECT_EQ(catalog->Find("", "ROLL"), "RZUT");
    EXPECT_EQ(catalog->Find("spot", "TOTAL"), "SUMA OCZEK");
    EXPECT_EQ(catalog->Find("odd or even", "TOTAL"), "SUMA");
    // TOTAL stands only under the two contexts above, and a lookup without a context does not fall
    // back to either.
    EXPECT_FALSE(catalog->Find("", "TOTAL"));
    EXPECT_FALSE(catalog->Find("", "Untranslated"));  // msgfmt leaves it out
    EXPECT_EQ(catalog->pluralRule().forms(), 3);
    EXPECT_EQ(catalog->FindPlural("", "{n} round", 1), "{n} runda");
    EXPECT_EQ(catalog->FindPlural("", "{n} round", 3), "{n} rundy");
    EXPECT_EQ(catalog->FindPlural("", "{n} round", 5), "{n} rund");
    EXPECT_EQ(catalog->Entries().size(), 4u);
}

TEST(Catalog, RefusesBytesThatAreNoCatalog) {
    const std::string good = SampleBytes();
    ASSERT_GT(good.size(), 28u);
    EXPECT_FALSE(lang::Catalog::FromMo(""));
    EXPECT_FALSE(lang::Catalog::FromMo(std::string(64, '\0')));
    // Cut anywhere inside its tables or texts, it is refused rather than read past its end.
    for (std::size_t size : {std::size_t{20}, std::size_t{40}, good.size() / 2, good.size() - 1}) {
        EXPECT_FALSE(lang::Catalog::FromMo(good.substr(0, size))) << size;
    }
}

TEST(Catalog, CopiesKeepTheirOwnTexts) {
    lang::Catalog copy;
    {
        std::optional<lang::Catalog> catalog = lang::Catalog::FromMo(SampleBytes());
        ASSERT_TRUE(catalog);
        // The source is destroyed at the end of this block, so a copy that still pointed into its
        // bytes would fail the lookup below.
        copy = *catalog;
    }
    EXPECT_EQ(copy.Find("", "ROLL"), "RZUT");
}

}  // namespace
