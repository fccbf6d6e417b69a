// A context with a few songs and singers, for the tests of the C entries.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/core_context.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace zarn::core::testing {

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core = zarn_core_create();
        ASSERT_NE(core, nullptr);
    }
    void TearDown() override { zarn_core_free(core); }

    // Adds a song at a path that need not exist; its title is given.
    int32_t song(const std::string& name) {
        std::string path = "/nonexistent-zarn-media/" + name + ".mp3";
        int32_t id = zarn_core_add_song(core, path.c_str(), name.c_str(), "Artist", "mp3");
        EXPECT_GT(id, 0) << name;
        return id;
    }
    int32_t singer(const char* name) {
        int32_t id = zarn_core_add_singer(core, name);
        EXPECT_GT(id, 0) << name;
        return id;
    }
    int32_t enqueue(int32_t songId, int32_t singerId) {
        int32_t id = zarn_core_enqueue_for_singer(core, songId, singerId);
        EXPECT_GT(id, 0);
        return id;
    }
    // Queue entry ids in queue order.
    std::vector<int32_t> queueIds() const {
        std::vector<int32_t> ids;
        for (int32_t n = 0; n < zarn_core_queue_count(core); ++n) ids.push_back(zarn_core_queue_entry_id(core, n));
        return ids;
    }
    std::vector<int32_t> singerIds() const {
        std::vector<int32_t> ids;
        for (int32_t n = 0; n < zarn_core_singer_count(core); ++n) ids.push_back(zarn_core_singer_id(core, n));
        return ids;
    }
    LibraryState& state() { return core->library; }

    zarn_core* core = nullptr;
};

// Two singers A and B and two songs s and t, for the queue and performance tests.
class TwoSingerFixture : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        a = singer("A");
        b = singer("B");
        s = song("s");
        t = song("t");
    }
    int32_t a = 0, b = 0, s = 0, t = 0;
};

}  // namespace zarn::core::testing
