// The page list: links, the lazy index, lookups with and without it, clearing.
#include "book/page_list.h"
#include "book_test_support.h"
#include "platform/gl.h"

namespace {

// Pages for the list are plain objects here (no pictures needed); the tests
// that delete pages give them real texture names to check that each page goes
// with its textures.
class PageListTest : public GlTest {
protected:
    void TearDown() override {
        list_.Clear(false);
        for (TiledTexture* page : owned_) {
            page->Release();
            delete page;
        }
        owned_.clear();
        GlTest::TearDown();
    }
    // A page owned by the test (deleted in TearDown unless handed over).
    TiledTexture* NewPage(bool withTexture = false) {
        TiledTexture* page = new TiledTexture;
        if (withTexture) {
            page->tilesX = page->tilesY = 1;
            page->textures = new std::uint32_t[1];
            glGenTextures(1, page->textures);
            glBindTexture(GL_TEXTURE_2D, page->textures[0]);
        }
        owned_.push_back(page);
        return page;
    }
    void Fill(int n, bool withTextures = false) {
        for (int i = 0; i < n; ++i) list_.Append(NewPage(withTextures));
    }
    // The chain, checked link by link against owned_ order.
    void ExpectChain() {
        ASSERT_EQ(list_.count, static_cast<int>(owned_.size()));
        if (owned_.empty()) {
            EXPECT_EQ(list_.head, nullptr);
            EXPECT_EQ(list_.tail, nullptr);
            return;
        }
        EXPECT_EQ(list_.head, owned_.front());
        EXPECT_EQ(list_.tail, owned_.back());
        EXPECT_EQ(list_.head->prev, nullptr);
        EXPECT_EQ(list_.tail->next, nullptr);
        for (size_t i = 0; i + 1 < owned_.size(); ++i) {
            EXPECT_EQ(owned_[i]->next, owned_[i + 1]);
            EXPECT_EQ(owned_[i + 1]->prev, owned_[i]);
        }
    }

    PageList list_;
    std::vector<TiledTexture*> owned_;
};

TEST_F(PageListTest, AppendLinksInReadingOrder) {
    ExpectChain();
    Fill(1);
    ExpectChain();
    Fill(4);
    ExpectChain();
}

TEST_F(PageListTest, EmptyListHasNoPagesEvenWithAnEmptyIndex) {
    EXPECT_EQ(list_.At(0), nullptr);
    list_.BuildIndex();
    EXPECT_NE(list_.index, nullptr);  // an array of no entries
    EXPECT_EQ(list_.At(0), nullptr);
    EXPECT_EQ(list_.At(0xFFFFFFFFu), nullptr);
    list_.Clear(true);  // nothing to clear; the empty index stays
    EXPECT_NE(list_.index, nullptr);
}

struct LookupCase {
    const char* name;
    std::uint32_t position;
    int want;  // index into the five pages, -1 for none
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

const LookupCase kLookups[] = {
    {"first", 0, 0}, {"middle", 2, 2}, {"fourth", 3, 3}, {"last", 4, 4}, {"one_past_the_end", 5, -1},
    {"far_past_the_end", 1000, -1}, {"minus_one", 0xFFFFFFFFu, -1},
};

class PageLookup : public PageListTest, public ::testing::WithParamInterface<std::tuple<LookupCase, bool>> {};

// The same answers with the index and by walking the chain.
TEST_P(PageLookup, FindsThePageAtItsPosition) {
    const LookupCase& c = std::get<0>(GetParam());
    const bool indexed = std::get<1>(GetParam());
    Fill(5);
    if (indexed) {
        list_.BuildIndex();
        ASSERT_NE(list_.index, nullptr);
    } else {
        ASSERT_EQ(list_.index, nullptr);
    }
    TiledTexture* want = c.want < 0 ? nullptr : owned_[c.want];
    EXPECT_EQ(list_.At(c.position), want);
}

INSTANTIATE_TEST_SUITE_P(FivePages, PageLookup, ::testing::Combine(::testing::ValuesIn(kLookups), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<LookupCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_indexed" : "_walked");
                         });

// Without an index, the head and the tail are found without walking: a chain
// whose middle links are cut still yields them, while a middle page is walked to.
TEST_F(PageListTest, HeadAndTailNeedNoWalk) {
    Fill(5);
    TiledTexture* third = owned_[2];
    TiledTexture* saved = owned_[1]->next;
    owned_[1]->next = nullptr;  // cut the chain after the second page
    EXPECT_EQ(list_.At(0), owned_[0]);
    EXPECT_EQ(list_.At(4), owned_[4]);
    EXPECT_EQ(list_.At(1), owned_[1]);
    EXPECT_EQ(list_.At(2), nullptr);  // the walk runs into the cut
    owned_[1]->next = saved;
    EXPECT_EQ(list_.At(2), third);
}

TEST_F(PageListTest, AppendDropsTheIndexAndTheNextBuildTakesTheNewPage) {
    Fill(3);
    list_.BuildIndex();
    TiledTexture** first = list_.index;
    list_.BuildIndex();  // already built: the same array
    EXPECT_EQ(list_.index, first);
    Fill(1);
    EXPECT_EQ(list_.index, nullptr);
    EXPECT_EQ(list_.At(3), owned_[3]);  // by walking
    list_.BuildIndex();
    ASSERT_NE(list_.index, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list_.index[i], owned_[i]);
    EXPECT_EQ(list_.At(3), owned_[3]);
    EXPECT_EQ(list_.At(4), nullptr);
}

// Clear(true) deletes every page exactly once, with its textures (a second
// deletion or a missed one shows under AddressSanitizer as a double free or a
// leak). Clear(false) unlinks but leaves pages and textures alive.
TEST_F(PageListTest, ClearWithDeletionTakesEachPageAndItsTexturesOnce) {
    for (int n : {1, 3}) {
        SCOPED_TRACE(std::to_string(n) + " pages");
        Fill(n, true);
        list_.BuildIndex();
        std::vector<GLuint> names;
        for (TiledTexture* page : owned_) names.push_back(page->textures[0]);
        owned_.clear();  // handed to the list
        list_.Clear(true);
        EXPECT_EQ(list_.head, nullptr);
        EXPECT_EQ(list_.tail, nullptr);
        EXPECT_EQ(list_.count, 0);
        EXPECT_EQ(list_.index, nullptr);
        for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << "texture " << name;
    }
}

TEST_F(PageListTest, ClearWithoutDeletionLeavesThePagesAlive) {
    Fill(3, true);
    list_.BuildIndex();
    list_.Clear(false);
    EXPECT_EQ(list_.head, nullptr);
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.index, nullptr);
    EXPECT_EQ(list_.At(0), nullptr);
    for (TiledTexture* page : owned_) {
        ASSERT_NE(page->textures, nullptr);
        EXPECT_TRUE(glIsTexture(page->textures[0]));
    }
    // The pages' own links are left as they were.
    EXPECT_EQ(owned_[0]->next, owned_[1]);
}

}  // namespace
