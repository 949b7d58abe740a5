#include "base/sorted_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/json.h"

namespace vaskel {
namespace {

// Our objects must behave as the std::map ones did: the same members, in the same order, so
// every file we write keeps its bytes. The same random edits go to both and their texts agree.
TEST(SortedMapTest, EditsGiveWhatStdMapObjectsGave) {
  std::mt19937 random(26);
  std::size_t largest = 0;
  std::vector<std::string> keys = {"", "a", "A", "ab", "b", "id", "importance", "remindAt", "z", "计划", "é", std::string("a\0b", 3)};
  // Enough keys for objects past the size that is scanned rather than halved.
  for (int i = 0; i < 60; ++i) keys.push_back("k" + std::to_string(i));
  for (int round = 0; round < 200; ++round) {
    Json ours = Json::object();
    nlohmann::json theirs = nlohmann::json::object();
    for (int step = 0; step < 150; ++step) {
      const std::string& key = keys[random() % keys.size()];
      const int value = static_cast<int>(random() % 100);
      switch (random() % 5) {
        case 0:
          ours[key] = value;
          theirs[key] = value;
          break;
        case 1:
          ours.emplace(key, value);
          theirs.emplace(key, value);
          break;
        case 2:
          ours.erase(key);
          theirs.erase(key);
          break;
        case 3:
          ours.update(Json{{key, value}, {"b", value}});
          theirs.update(nlohmann::json{{key, value}, {"b", value}});
          break;
        case 4:
          ASSERT_EQ(ours.contains(key), theirs.contains(key));
          if (ours.contains(key)) ASSERT_EQ(ours.at(key).get<int>(), theirs.at(key).get<int>());
          break;
      }
      ASSERT_EQ(ours.dump(), theirs.dump()) << "round " << round << " step " << step;
      largest = std::max(largest, ours.size());
    }
    ASSERT_EQ(Json::parse(theirs.dump()), ours);
    ASSERT_EQ(Json::parse(theirs.dump()).dump(), theirs.dump());
  }
  EXPECT_GT(largest, 40u);
}

TEST(SortedMapTest, LooksUpByAnyTextAndNeverInsertsOnFind) {
  const Json object = Json::parse(R"({"b":2,"a":1,"c":3})");
  EXPECT_EQ(object.dump(), R"({"a":1,"b":2,"c":3})");
  EXPECT_EQ(object.find(std::string_view("b"))->get<int>(), 2);
  EXPECT_EQ(object.find("d"), object.end());
  EXPECT_EQ(object.size(), 3u);
  EXPECT_EQ(object.count("a"), 1u);
  EXPECT_THROW((void)object.at("d"), nlohmann::json::out_of_range);
  const Json from_list = {{"z", 1}, {"y", 2}, {"z", 3}};
  EXPECT_EQ(from_list.dump(), R"({"y":2,"z":1})");  // as std::map: the first of a repeated key stays
}

}  // namespace
}  // namespace vaskel
