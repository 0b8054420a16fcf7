// The data of a research envelope reads the same whether it is held as a tree or as
// sorted text: for the seeds of the fuzz targets and for bodies made from filled
// records by many small changes (members repeated, reordered, renamed with escapes,
// left out or added, values of every kind and edge, the array form, deep nesting,
// broken text), both roads give the same record, or the same error text.
#include "unit/client/tree_road.hpp"

#include "models/experiments.hpp"
#include "models/gifts.hpp"
#include "models/portfolios.hpp"
#include "models/problems.hpp"
#include "models/strategies.hpp"
#include "models/strategy_series.hpp"
#include "support/files.hpp"
#include "unit/models/fill.hpp"
#include "unit/records/fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brx;
using testclient::text_road;
using testclient::tree_road;

enum class Shade : std::uint8_t { light, dark, grey };
BRX_ENUM(Shade, word("light", Shade::light), word("dark", Shade::dark), word("grey", Shade::grey))

// What the models leave out: a word, a map of records, a list of optional records.
struct Palette {
  Shade shade = Shade::light;
  std::map<std::string, testrec::Inner> named;
  std::vector<std::optional<testrec::TriggerAck>> acks;
  std::optional<json::ValueText> extra;
};
BRX_RECORD(Palette, req("shade", &Palette::shade), def("named", &Palette::named), def("acks", &Palette::acks),
           opt("extra", &Palette::extra, may_leave_out))

// A list of the platform's values, held element by element and as one text.
namespace each {
struct Trades {
  std::vector<json::ValueText> items;
};
BRX_RECORD(Trades, def("items", &Trades::items))
}  // namespace each
namespace whole {
struct Trades {
  json::ListText items;
};
BRX_RECORD(Trades, def("items", &Trades::items))
}  // namespace whole

// Both roads over one body.
using Compare = void (*)(const std::string& body);

template <class T>
void same_on_both_roads(const std::string& body) {
  ASSERT_EQ(text_road<T>(body), tree_road<T>(body)) << "body: " << body;
}

template <class R>
std::string bare(std::string_view body) {
  auto r = records::read_text<R>(body);
  return r ? testclient::printed(*r) : r.error();
}

// The list as one text reads as the list of values, in the envelope and bare.
void same_as_a_list(const std::string& body) {
  same_on_both_roads<whole::Trades>(body);
  ASSERT_EQ(text_road<whole::Trades>(body), text_road<each::Trades>(body)) << "body: " << body;
  ASSERT_EQ(bare<whole::Trades>(body), bare<each::Trades>(body)) << "body: " << body;
}

// A JSON text as a tree that can say what no generic value can: a key twice,
// members in any order, keys spelled with escapes.
struct Node {
  enum class Kind { scalar, array, object } kind = Kind::scalar;
  std::string text;                                   // a scalar's JSON text
  std::vector<Node> elements;                         // array
  std::vector<std::pair<std::string, Node>> members;  // object: the key's JSON text, its value
};

Node from_json(const nlohmann::ordered_json& j) {
  Node n;
  if (j.is_array()) {
    n.kind = Node::Kind::array;
    for (const auto& e : j) n.elements.push_back(from_json(e));
  } else if (j.is_object()) {
    n.kind = Node::Kind::object;
    for (const auto& [k, v] : j.items()) n.members.emplace_back(nlohmann::json(k).dump(), from_json(v));
  } else {
    n.text = j.dump();
  }
  return n;
}

class Maker {
 public:
  explicit Maker(std::uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool one_in(std::size_t n) { return below(n) == 0; }

  // A body made from a seed document by a few changes.
  std::string body(const Node& seed, const std::vector<std::string>& keys) {
    Node data = seed;
    const std::size_t changes = 1 + below(4);
    for (std::size_t i = 0; i < changes; ++i) change(data, keys);
    std::string text = envelope(write(data));
    if (one_in(12)) break_text(text);
    return text;
  }

 private:
  static constexpr const char* kScalars[] = {
      "null", "true", "false", "0", "-0", "1", "-1", "7", "255", "256", "4294967295", "4294967296",
      "9223372036854775807", "9223372036854775808", "18446744073709551615", "18446744073709551616",
      "-9223372036854775808", "-9223372036854775809", "1.0", "-0.0", "1.5", "1E2", "5e-324", "1e308", "1e400",
      "2.5e-3", R"("")", R"("text")", R"("light")", R"("grey")", R"("\u00e9\n\"")", R"("2024-01-01 00:00:00")",
      R"("\ud83d\ude00")", "{}", "[]", "[null]", R"({"k":1})", R"({"k":null})", R"({"dark":null})",
  };

  Node scalar() {
    Node n;
    n.text = kScalars[below(std::size(kScalars))];
    return n;
  }

  // The same key, its first letter as an escape.
  static std::string escaped(const std::string& key) {
    if (key.size() < 3 || key[1] == '\\') return key;
    static constexpr char hex[] = "0123456789abcdef";
    const auto c = static_cast<unsigned char>(key[1]);
    if (c >= 0x80) return key;
    return "\"\\u00" + std::string{hex[c >> 4], hex[c & 15]} + key.substr(2);
  }

  void all_nodes(Node& n, std::vector<Node*>& out) {
    out.push_back(&n);
    for (auto& e : n.elements) all_nodes(e, out);
    for (auto& [k, v] : n.members) all_nodes(v, out);
  }

  void change(Node& root, const std::vector<std::string>& keys) {
    std::vector<Node*> nodes;
    all_nodes(root, nodes);
    Node& n = *nodes[below(nodes.size())];
    auto& m = n.members;
    auto& e = n.elements;
    switch (below(12)) {
      case 0: n = scalar(); break;
      case 1:  // a key given twice, the copy before or after, with its value or another
        if (!m.empty()) {
          auto copy = m[below(m.size())];
          if (one_in(2)) copy.second = scalar();
          if (one_in(3)) copy.first = escaped(copy.first);
          m.insert(m.begin() + static_cast<std::ptrdiff_t>(below(m.size() + 1)), std::move(copy));
        }
        break;
      case 2:
        if (!m.empty()) m.erase(m.begin() + static_cast<std::ptrdiff_t>(below(m.size())));
        if (!e.empty()) e.erase(e.begin() + static_cast<std::ptrdiff_t>(below(e.size())));
        break;
      case 3:  // a member of some record, or of none
        if (n.kind == Node::Kind::object) {
          m.emplace(m.begin() + static_cast<std::ptrdiff_t>(below(m.size() + 1)),
                    one_in(4) ? std::string(R"("zz_unknown")") : keys[below(keys.size())], scalar());
        }
        break;
      case 4: std::shuffle(m.begin(), m.end(), rng_); break;
      case 5:  // the array form
        if (n.kind == Node::Kind::object) {
          Node a;
          a.kind = Node::Kind::array;
          for (auto& [k, v] : m) a.elements.push_back(std::move(v));
          if (one_in(2) && !a.elements.empty()) a.elements.pop_back();
          if (one_in(2)) a.elements.push_back(scalar());
          n = std::move(a);
        }
        break;
      case 6:
        if (n.kind == Node::Kind::array) {
          if (!e.empty() && one_in(2)) {
            e.push_back(e[below(e.size())]);
          } else {
            e.push_back(scalar());
          }
        }
        break;
      case 7:
        for (auto& [k, v] : m) {
          if (one_in(2)) k = escaped(k);
        }
        break;
      case 8: {  // nesting around the value, now and then past the reader's limit
        const std::size_t depth = one_in(3) ? 120 + below(12) : 1 + below(3);
        for (std::size_t i = 0; i < depth; ++i) {
          Node w;
          w.kind = one_in(2) ? Node::Kind::array : Node::Kind::object;
          if (w.kind == Node::Kind::array) {
            w.elements.push_back(std::move(n));
          } else {
            w.members.emplace_back(keys[below(keys.size())], std::move(n));
          }
          n = std::move(w);
        }
        break;
      }
      case 9:  // another member's value under this key
        if (m.size() >= 2) m[below(m.size())].second = m[below(m.size())].second;
        break;
      case 10: std::reverse(e.begin(), e.end()); break;
      default:
        if (!m.empty()) m[below(m.size())].second = scalar();
        break;
    }
  }

  std::string blank() { return one_in(5) ? std::string(" \n\t\r").substr(below(4), 1) : std::string(); }

  std::string write(const Node& n) {
    std::string out = blank();
    switch (n.kind) {
      case Node::Kind::scalar: out += n.text; break;
      case Node::Kind::array:
        out += "[";
        for (std::size_t i = 0; i < n.elements.size(); ++i) out += (i > 0 ? "," : "") + write(n.elements[i]);
        out += blank() + "]";
        break;
      case Node::Kind::object:
        out += "{";
        for (std::size_t i = 0; i < n.members.size(); ++i) {
          out += (i > 0 ? "," : "") + blank() + n.members[i].first + blank() + ":" + write(n.members[i].second);
        }
        out += blank() + "}";
        break;
    }
    return out + blank();
  }

  std::string envelope(const std::string& data) {
    switch (below(8)) {
      case 0: return R"({"data":)" + data + R"(,"code":0,"msg":"x"})";
      case 1: return R"({"code":3,"msg":"busy","data":)" + data + "}";
      case 2: return R"({"data":)" + data + "}";
      case 3: return R"({"code":0,"data":)" + data + R"(,"data":null})";
      default: return R"({"code":0,"msg":"","data":)" + data + "}";
    }
  }

  void break_text(std::string& text) {
    const std::size_t at = below(text.size() + 1);
    switch (below(3)) {
      case 0: text.resize(at); break;
      case 1: text.insert(at, std::string(1, ",]}:\"\\x0-"[below(10)])); break;
      default:
        if (at < text.size()) text.erase(at, 1);
        break;
    }
  }

  std::mt19937 rng_;
};

// The keys of a document, as JSON texts, for members to repeat.
void collect_keys(const Node& n, std::vector<std::string>& keys) {
  for (const auto& [k, v] : n.members) {
    keys.push_back(k);
    collect_keys(v, keys);
  }
  for (const auto& e : n.elements) collect_keys(e, keys);
}

template <class T>
std::string filled_text() {
  T value{};
  testfill::fill(value);
  return records::to_json_text(value);
}

struct Road {
  const char* name;
  Compare compare;
  std::string seed;  // a document the record reads from
};

const std::vector<Road>& roads() {
  static const std::vector<Road> table = {
      {"Probe", same_on_both_roads<testrec::Probe>, filled_text<testrec::Probe>()},
      {"list of Segment", same_on_both_roads<std::vector<testrec::Segment>>,
       filled_text<std::vector<testrec::Segment>>()},
      {"list of TriggerAck", same_on_both_roads<std::vector<testrec::TriggerAck>>,
       R"([{"fcRunId":"f","status":"s","routeCode":"r"},["f","s",null],["f","s"]])"},
      {"Palette", same_on_both_roads<Palette>, filled_text<Palette>()},
      {"GiftList", same_on_both_roads<models::GiftList>, filled_text<models::GiftList>()},
      {"ReviewMatrix", same_on_both_roads<models::ReviewMatrix>, filled_text<models::ReviewMatrix>()},
      {"StrategyList", same_on_both_roads<models::StrategyList>, filled_text<models::StrategyList>()},
      {"StrategySegments", same_on_both_roads<models::StrategySegments>, filled_text<models::StrategySegments>()},
      {"ExperimentDetail", same_on_both_roads<models::ExperimentDetail>, filled_text<models::ExperimentDetail>()},
      {"PortfolioDetail", same_on_both_roads<models::PortfolioDetail>, filled_text<models::PortfolioDetail>()},
      {"ProblemMeta", same_on_both_roads<models::ProblemMeta>, filled_text<models::ProblemMeta>()},
      {"TradesResponse", same_on_both_roads<models::TradesResponse>, filled_text<models::TradesResponse>()},
      {"list of values", same_as_a_list, R"({"items":[{"b":1,"a":[2,3]},null,"x",-0,[]]})"},
      {"generic value", same_on_both_roads<json::Value>, filled_text<testrec::Probe>()},
      {"data as received", same_on_both_roads<json::ValueText>, filled_text<models::PortfolioDetail>()},
  };
  return table;
}

std::vector<std::string> corpus(const std::string& name) {
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(BRX_FUZZ_CORPUS_DIR) + "/" + name)) {
    texts.push_back(test::file_text(entry.path()));
  }
  EXPECT_FALSE(texts.empty()) << name;
  return texts;
}

TEST(EnvelopeRoads, SeedsOfTheFuzzTargets) {
  std::vector<std::string> bodies;
  // An answer seed: status, form and flags in three bytes, then header lines, then the body.
  for (const auto& seed : corpus("http_answer")) {
    const std::size_t head_end = seed.find("\n\n", 3);
    bodies.push_back(head_end == std::string::npos ? seed.substr(std::min<std::size_t>(3, seed.size()))
                                                   : seed.substr(head_end + 2));
  }
  // Texts of the reader's own target, as whole bodies and as data.
  for (const auto& text : corpus("read_text")) {
    bodies.push_back(text);
    bodies.push_back(R"({"code":0,"data":)" + text + "}");
  }
  for (const auto& road : roads()) {
    SCOPED_TRACE(road.name);
    for (const auto& body : bodies) road.compare(body);
  }
}

TEST(EnvelopeRoads, BodiesMadeFromFilledRecords) {
  for (const auto& road : roads()) {
    SCOPED_TRACE(road.name);
    const Node seed = from_json(nlohmann::ordered_json::parse(road.seed));
    std::vector<std::string> keys;
    collect_keys(seed, keys);
    // Keys that sort by their bytes as unsigned, and one spelled two ways.
    for (const char* k : {R"("")", R"("A")", R"("a")", R"("~")", R"("\u007f")", R"("é")", R"("\u00e9")", R"("ÿ")"}) {
      keys.emplace_back(k);
    }
    Maker maker(20240501);
    road.compare(R"({"code":0,"data":)" + road.seed + "}");
    for (int i = 0; i < 2000 && !testing::Test::HasFatalFailure(); ++i) road.compare(maker.body(seed, keys));
  }
}

}  // namespace
