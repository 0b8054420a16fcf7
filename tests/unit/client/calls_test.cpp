/*
 * Checks each endpoint call of the client against a fake platform. It looks at the request put on
 * the wire, the record decoded from a 2xx body, how error answers and business errors decode, and
 * that each call makes one attempt while retry_read repeats reads. The calls table drives most
 * tests: each row runs one call through a lambda that returns the printed record or the error, and
 * holds the expected method, target, body, answer and printed form. A row also notes whether the
 * research envelope decoder applies and whether callers treat the call as a read. describe
 * flattens errors to one line, so kind, status, code, message, read or write, and Retry-After in
 * milliseconds compare as text.
 */
#include "client/request.hpp"
#include "client/research_calls.hpp"
#include "client/retry.hpp"
#include "client/strategy_jobs.hpp"
#include "client_fixture.hpp"
#include "describe.hpp"
#include "records/write.hpp"
#include "support/loopback_server.hpp"
#include "support/test_env.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brx;
using namespace brx::client;
using brx::test::FakePlatform;
using brx::test::Reply;
using brx::testclient::client_for;
using brx::testclient::FakeClock;
using brx::testclient::describe;

// A call's success as the record prints, or its error as one line.
template <class T>
std::string outcome(const Result<T>& r) {
  // Success prints through records::to_json_text, the same text a command outputs; failure goes
  // through describe.
  return r ? records::to_json_text(*r) : describe(r.error());
}

std::string text(const Result<std::string>& r) { return r ? *r : describe(r.error()); }

// The record as it prints, the error kept for retry_read.
template <class T>
Result<std::string> printed(const Result<T>& r) {
  // The error is passed on unchanged so retry_read still sees its kind and can decide whether to
  // repeat.
  if (!r) return std::unexpected(r.error());
  return records::to_json_text(*r);
}

json::Value parse(std::string_view text) { return json::Value::parse(text); }

// The enveloped payloads below are the data parts only; envelope() adds the code 0 wrapper.
const std::string kProblemData =
    R"({"code":"P 1","dataset":"ds","description":"d","editable":true,"freq":"1d","name":"n","source":"s",)"
    R"("symbols":["A"],"problem_type":"t","type_label":"l"})";
const std::string kOverviewData =
    R"({"kpi":{"eliminated":1,"evaluate_methods":["ic"],"problem_count":2,"retain_rate":0.5,"retained":1,)"
    R"("total_candidates":2,"total_evaluations":4},"route":{"code":"R","compute_engine":"e",)"
    R"("create_time":"2024-01-02T03:04:05+08:00","economic_logic":"x","key_inspect":"k","market_mechanism":"m",)"
    R"("name":"n","why_effective":"w"},"problem_groups":[{"count":3,"label":"L","prefix":"p"}],)"
    R"("run_dir":"/d","run_id":"run 1/x"})";
const std::string kPromotionData =
    R"({"promotion_id":"PR1","strategy_code":"S1","status":"running","phase":"register","registered":false,)"
    R"("lifecycle":null,"created_at":"2024-01-02T03:04:05+08:00","updated_at":"2024-01-02T03:04:05+08:00"})";

// Wraps data in the research success envelope with code 0, the shape the research decoder unwraps
// before reading the record.
std::string envelope(const std::string& data) { return R"({"code":0,"msg":"ok","data":)" + data + "}"; }

// One endpoint call, as the commands make it.
struct Call {
  std::string name;
  // Makes one call and returns the printed record, or the error unchanged.
  std::function<Result<std::string>(const ApiClient&)> run;
  std::string method;
  std::string target;               // path and query as sent, below the base address's "/open/v1"
  std::optional<std::string> body;  // and then Content-Type application/json; none without a body
  std::string answer;               // a 2xx body
  std::string printed;              // the record read from it
  bool research;                    // research decoder for error answers, else the gateway's
  bool read;                        // wrapped in retry_read by its callers
};

const std::vector<Call>& calls() {
  // Built once on first use. Path arguments containing '/' and ' ' show that each argument is
  // percent-encoded as %2F and %20. In the printed forms, generic JSON values have sorted keys,
  // struct records keep their field order, and absent optional fields appear as null or an empty
  // list.
  static const std::vector<Call> table = {
      {"get_problem", [](const ApiClient& c) -> Result<std::string> { return printed(get_problem(c, "a/b c")); }, "GET",
       "/research/problems/a%2Fb%20c", std::nullopt, envelope(kProblemData),
       R"({"code":"P 1","dataset":"ds","description":"d","editable":true,"freq":"1d","name":"n","source":"s",)"
       R"("symbols":["A"],"problem_type":"t","type_label":"l"})",
       true, true},
      {"list_factor_routes", [](const ApiClient& c) -> Result<std::string> { return printed(list_factor_routes(c)); }, "GET",
       "/research/factor-routes", std::nullopt, envelope(R"({"total":0})"), R"({"items":[],"total":0})", true, true},
      {"list_strategies",
       [](const ApiClient& c) -> Result<std::string> {
         // Query values with non-ASCII text and '&' are sent as UTF-8 percent bytes and %26, so
         // the ampersand cannot split the pair.
         const QueryPairs pairs{{"status", "实盘"}, {"page", "2"}, {"page_size", "1000"}, {"q", "a b&c"}};
         return printed(list_strategies(c, pairs));
       },
       "GET", "/research/strategies?status=%E5%AE%9E%E7%9B%98&page=2&page_size=1000&q=a%20b%26c", std::nullopt,
       envelope(R"({"items":[],"page":2,"page_size":1000,"total":0,"status_counts":{"b":1,"a":2}})"),
       R"({"items":[],"market_distribution":null,"page":2,"page_size":1000,"status_counts":{"a":2,"b":1},"total":0})",
       true, true},
      {"list_portfolios", [](const ApiClient& c) -> Result<std::string> { return printed(list_portfolios(c)); }, "GET",
       "/research/portfolios", std::nullopt, envelope("{}"), R"({"items":[]})", true, true},
      {"get_research_value",
       [](const ApiClient& c) -> Result<std::string> {
         // path_with fills each {} in order with one percent-encoded argument; its error result is
         // passed on unchanged.
         auto path = path_with("/research/strategies/{}/trades/{}/kline", {"S 1", "k/2"});
         if (!path) return std::unexpected(path.error());
         return printed(get_research_value(c, *path));
       },
       "GET", "/research/strategies/S%201/trades/k%2F2/kline", std::nullopt,
       envelope(R"({"z":1.0,"a":[null,{"y":1,"x":-2}]})"), R"({"a":[null,{"x":-2,"y":1}],"z":1.0})", true, true},
      {"get_mining_overview", [](const ApiClient& c) -> Result<std::string> { return printed(get_mining_overview(c, "run 1/x")); }, "GET",
       "/research/mining/run%201%2Fx/overview", std::nullopt, envelope(kOverviewData),
       R"({"elimination_breakdown":[],"funnel":[],"kpi":{"eliminated":1,"evaluate_methods":["ic"],"problem_count":2,)"
       R"("retain_rate":0.5,"retained":1,"total_candidates":2,"total_evaluations":4},)"
       R"("problem_groups":[{"count":3,"label":"L","prefix":"p"}],"route":{"code":"R","compute_engine":"e",)"
       R"("create_time":"2024-01-02T03:04:05+08:00","creator":null,"economic_logic":"x","failure_scenarios":null,)"
       R"("key_inspect":"k","market_mechanism":"m","name":"n","tags":null,"why_effective":"w"},"run_dir":"/d",)"
       R"("run_id":"run 1/x"})",
       true, true},
      {"delete_factor_route",
       [](const ApiClient& c) -> Result<std::string> {
         auto path = path_with("/research/factor-routes/{}", {"r/1"});
         if (!path) return std::unexpected(path.error());
         // The deletion is a research call but not a read: its business errors are labelled write,
         // and callers do not wrap it in retry_read.
         return printed(delete_factor_route(c, *path, {{"force", "true"}, {"dry_run", "true"}}));
       },
       "DELETE", "/research/factor-routes/r%2F1?force=true&dry_run=true", std::nullopt,
       envelope(R"({"route_code":"r/1","deleted":false,"dry_run":true,"mining_runs":2,)"
                R"("failed_mining_runs":[],"orphaned_factors":3})"),
       R"({"route_code":"r/1","deleted":false,"dry_run":true,"mining_runs":2,"failed_mining_runs":[],"orphaned_factors":3})",
       true, false},
      {"post_trigger",
       [](const ApiClient& c) -> Result<std::string> {
         // The body goes compact with sorted keys, and 1.0 stays 1.0. The answer is a bare object
         // with no envelope, so research is false and error answers use the gateway decoder.
         return printed(post_trigger(c, "/strategy/miner/runs", parse(R"({"routeCode":"R 1","problemCode":"P","n":1.0})")));
       },
       "POST", "/strategy/miner/runs", R"({"n":1.0,"problemCode":"P","routeCode":"R 1"})",
       R"({"fcRunId":"F1","status":"queued","routeCode":"R 1"})", R"({"fcRunId":"F1","status":"queued","routeCode":"R 1"})",
       false, false},
      {"post_json_value",
       [](const ApiClient& c) -> Result<std::string> {
         // A poll is a POST, yet its row is marked read because its callers wrap it in retry_read;
         // the array answer keeps its element order.
         return printed(post_json_value(c, "/strategy/explore/poll", parse(R"({"runIds":["F2","F1"]})")));
       },
       "POST", "/strategy/explore/poll", R"({"runIds":["F2","F1"]})",
       R"([{"fcRunId":"F2","status":"running","percent":42.0},{"fcRunId":"F1","status":"done","done":true}])",
       R"([{"fcRunId":"F2","status":"running","percent":42.0},{"fcRunId":"F1","status":"done","done":true}])", false,
       true},
      {"get_run_page",
       [](const ApiClient& c) -> Result<std::string> { return printed(get_run_page(c, "/strategy/explore/runs", 3, 20, "实 盘")); }, "GET",
       "/strategy/explore/runs?page=3&size=20&status=%E5%AE%9E%20%E7%9B%98", std::nullopt,
       R"({"page":3,"size":20,"total":41,"items":[{"fcRunId":"F1","routeCode":"R","status":"done","statusText":"完成",)"
       R"("done":true,"ok":true,"createdAt":"2024-01-02T03:04:05+08:00"}]})",
       R"({"page":3,"size":20,"total":41,"items":[{"fcRunId":"F1","routeCode":"R","status":"done","statusText":"完成",)"
       R"("done":true,"ok":true,"errorCode":null,"errorMessage":null,"resultPath":null,)"
       R"("createdAt":"2024-01-02T03:04:05+08:00","finishedAt":null}]})",
       false, true},
  };
  return table;
}

class Calls : public ::testing::Test {
 protected:
  test::TestEnv env;
  FakePlatform server;
  ApiClient client = client_for(server);
};

// Each row gets its own platform so request counts and queued replies never carry over between
// calls.
TEST_F(Calls, RequestOnTheWireAndRecordRead) {
  for (const auto& call : calls()) {
    SCOPED_TRACE(call.name);
    FakePlatform platform;
    const ApiClient c = client_for(platform);
    platform.enqueue(Reply::json(200, call.answer));
    EXPECT_EQ(text(call.run(c)), call.printed);
    const auto seen = platform.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, call.method);
    // The base address adds /open/v1, so the table holds only the part below it.
    EXPECT_EQ(seen[0].target, "/open/v1" + call.target);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen[0].header_count("Authorization"), 1u);
    // A Content-Type header goes with a body and never without one.
    if (call.body) {
      EXPECT_EQ(seen[0].body, *call.body);
      EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    } else {
      EXPECT_EQ(seen[0].body, "");
      EXPECT_EQ(seen[0].header_count("Content-Type"), 0u);
    }
  }
}

// Three answers per call: a 404 with Retry-After 2, a 402 carrying an errorCode, and a 302.
// Research calls decode the 404 from the envelope's code and msg and tag it read or write, while
// gateway calls keep the raw body in the message. Both kinds treat the 402 and 302 as gateway
// errors, and exactly three requests go out because the 302 is not followed.
TEST_F(Calls, ErrorAnswersGoToTheEndpointsDecoder) {
  for (const auto& call : calls()) {
    SCOPED_TRACE(call.name);
    FakePlatform platform;
    const ApiClient c = client_for(platform);
    platform.enqueue(Reply::json(404, R"({"code":40401,"msg":"没有"})").with_header("Retry-After", "2"));
    platform.enqueue(Reply::json(402, R"({"title":"","errorCode":"QUOTA_EXCEEDED"})"));
    platform.enqueue(Reply::text(302, "").with_header("Location", "/elsewhere"));
    if (call.research) {
      EXPECT_EQ(text(call.run(c)), std::string("Research 404 40401 没有 ") + (call.read ? "read" : "write") + " ra=2000");
    } else {
      EXPECT_EQ(text(call.run(c)), R"(Api 404 [] HTTP 404: {"code":40401,"msg":"没有"} ra=2000)");
    }
    EXPECT_EQ(text(call.run(c)), "Api 402 [QUOTA_EXCEEDED] HTTP 402 ra=-");
    EXPECT_EQ(text(call.run(c)), "Api 302 [] HTTP 302 ra=-");  // never followed
    EXPECT_EQ(platform.request_count(), 3u);
  }
}

// A 200 whose envelope code is not zero is still an error. It keeps the HTTP status, the business
// code and Retry-After 3 as 3000 ms, and the empty msg is shown as "HTTP 200".
TEST_F(Calls, BusinessErrorsInASuccessfulResearchAnswer) {
  for (const auto& call : calls()) {
    if (!call.research) continue;
    SCOPED_TRACE(call.name);
    FakePlatform platform;
    const ApiClient c = client_for(platform);
    platform.enqueue(Reply::json(200, R"({"code":42201,"msg":"","data":{}})").with_header("Retry-After", "3"));
    platform.enqueue(Reply::json(200, ""));
    EXPECT_EQ(text(call.run(c)), std::string("Research 200 42201 HTTP 200 ") + (call.read ? "read" : "write") + " ra=3000");
    // An empty 200 body fails envelope parsing and becomes Internal, with the parser's position in
    // the message.
    EXPECT_EQ(text(call.run(c)), "Internal 研究信封解析失败: EOF while parsing a value at line 1 column 0");
  }
}

// The calls never repeat; retry_read, which the commands wrap around their reads, does.
TEST_F(Calls, OneAttemptEachAndReadsRepeatedByRetryRead) {
  // A 503 comes back as an error after exactly one request, for reads and writes alike; the calls
  // themselves never repeat.
  for (const auto& call : calls()) {
    SCOPED_TRACE(call.name);
    FakePlatform platform;
    const ApiClient c = client_for(platform);
    platform.set_default(Reply::json(503, ""));
    EXPECT_EQ(text(call.run(c)), "Api 503 [] HTTP 503 ra=-");
    EXPECT_EQ(platform.request_count(), 1u);
    if (!call.read) continue;

    FakeClock fake;
    // The default 404 would surface if retry_read asked more than three times. Here two 503s
    // precede the good answer, with back-off sleeps of 200 then 400 ms, doubling each time.
    platform.set_default(Reply::json(404, "{}"));
    platform.enqueue(Reply::json(503, ""));
    platform.enqueue(Reply::json(503, ""));
    platform.enqueue(Reply::json(200, call.answer));
    EXPECT_EQ(text(retry_read([&] { return call.run(c); }, fake.clock())), call.printed);
    EXPECT_EQ(platform.request_count(), 4u);
    EXPECT_EQ(fake.sleeps, (std::vector<std::uint64_t>{200, 400}));
    const auto seen = platform.requests();
    // Each repeat resends the same target and body as the first attempt.
    for (std::size_t i = 2; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].target, seen[1].target);  // the same request again
      EXPECT_EQ(seen[i].body, seen[1].body);
    }
  }
}

// '.' and '..' as a path argument are refused with Args for both calls, and the zero count shows
// nothing was sent.
TEST_F(Calls, DotSegmentsAreRefusedBeforeSending) {
  for (const char* dots : {".", ".."}) {
    SCOPED_TRACE(dots);
    EXPECT_EQ(outcome(get_problem(client, dots)), "Args 路径参数不能是 \".\" 或 \"..\"");
    EXPECT_EQ(outcome(get_mining_overview(client, dots)), "Args 路径参数不能是 \".\" 或 \"..\"");
  }
  EXPECT_EQ(server.request_count(), 0u);
}

// post_trigger checks read-only before any network work. Even against a closed port the error is
// ReadOnly, and no request reaches the server.
TEST_F(Calls, TriggerRefusedOnAReadOnlyClient) {
  const ApiClient ro = client_for(server, "tok", true);
  EXPECT_EQ(outcome(post_trigger(ro, "/strategy/explore", parse(R"({"problemCode":"P"})"))), "ReadOnly");
  // Nothing is attempted, so even an unreachable platform gives ReadOnly.
  const test::ClosedPort closed;
  ApiClient nowhere = client_for(server, "tok", true);
  nowhere.base_url = closed.base_url();
  EXPECT_EQ(outcome(post_trigger(nowhere, "/strategy/explore", parse("{}"))), "ReadOnly");
  EXPECT_EQ(server.request_count(), 0u);

  // A poll changes nothing and is sent anyway; so are the research reads, and the
  // deletion, whose command decides whether it may be sent.
  server.set_default(Reply::json(200, "[]"));
  // The poll and the research list are still sent on the read-only client, so exactly two requests
  // arrive.
  EXPECT_EQ(outcome(post_json_value(ro, "/strategy/explore/poll", parse(R"({"runIds":[]})"))), "[]");
  server.set_default(Reply::json(200, envelope(R"({"total":0})")));
  EXPECT_EQ(outcome(list_factor_routes(ro)), R"({"items":[],"total":0})");
  EXPECT_EQ(server.request_count(), 2u);
}

// A closed connection stays a Network error for the trigger and the deletion alike; nothing is
// decoded from it.
TEST_F(Calls, TransportFailuresStayNetwork) {
  server.set_default(Reply::close());
  auto trigger = post_trigger(client, "/strategy/miner/runs", parse("{}"));
  ASSERT_FALSE(trigger);
  EXPECT_TRUE(trigger.error().is<err::Network>());
  auto del = delete_factor_route(client, "/research/factor-routes/R", {});
  ASSERT_FALSE(del);
  EXPECT_TRUE(del.error().is<err::Network>());
}

// page and size print as unsigned decimals over the whole 32-bit range, unchecked. status is
// appended only when present, even when empty, and its spaces are percent-encoded.
TEST_F(Calls, RunPageQueryAndStatus) {
  struct Case {
    std::uint32_t page, size;
    std::optional<std::string> status;
    std::string query;
  };
  const Case cases[] = {
      {1, 20, std::nullopt, "page=1&size=20"},
      {1, 20, "active", "page=1&size=20&status=active"},
      {1, 20, "", "page=1&size=20&status="},
      {0, 4294967295u, " a ", "page=0&size=4294967295&status=%20a%20"},
  };
  server.set_default(Reply::json(200, R"({"page":1,"size":20,"total":0,"items":[]})"));
  for (const auto& c : cases) {
    EXPECT_TRUE(get_run_page(client, "/strategy/miner/runs", c.page, c.size, c.status));
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].target, "/open/v1/strategy/miner/runs?" + cases[i].query);
  // u32_to_string covers both ends of the 32-bit range.
  EXPECT_EQ(u32_to_string(0), "0");
  EXPECT_EQ(u32_to_string(4294967295u), "4294967295");
}

// Bare answers decode straight into the record, and a mismatch is Internal with the parser's
// position.
TEST_F(Calls, BareAnswersThatAreNotTheRecord) {
  const auto body = parse(R"({"runIds":["F1"]})");
  const auto poll = [&] { return outcome(post_json_value(client, "/strategy/miner/poll", body)); };
  server.enqueue(Reply::json(200, R"({"fcRunId":"F1","status":"done"})"));
  // An object where the poll expects a list fails on type. In the next case only the second
  // element lacks fcRunId, and the column points into it.
  EXPECT_EQ(poll(), "Internal 响应 JSON 解析失败: invalid type: map, expected a sequence at line 1 column 0");
  server.enqueue(Reply::json(200, R"([{"fcRunId":"F1","status":"done"},{"status":"done"}])"));
  EXPECT_EQ(poll(), "Internal 响应 JSON 解析失败: missing field `fcRunId` at line 1 column 51");
  server.enqueue(Reply::json(200, R"({"status":"queued"})"));
  EXPECT_EQ(outcome(post_trigger(client, "/strategy/miner/runs", body)),
            "Internal 响应 JSON 解析失败: missing field `fcRunId` at line 1 column 19");
  server.enqueue(Reply::json(200, R"({"page":1,"size":20,"total":0})"));
  EXPECT_EQ(outcome(get_run_page(client, "/strategy/miner/runs", 1, 20, std::nullopt)),
            "Internal 响应 JSON 解析失败: missing field `items` at line 1 column 30");
}

TEST_F(Calls, ResearchDataThatIsNotTheRecord) {
  // With data null, get_research_value returns the generic null, while the typed records fail to
  // decode it.
  server.set_default(Reply::json(200, R"({"code":0,"data":null})"));
  EXPECT_EQ(outcome(get_research_value(client, "/research/strategies/S/metrics")), "null");
  EXPECT_EQ(outcome(get_problem(client, "P")),
            "Internal 研究信封 data 解析失败: invalid type: null, expected struct ProblemView");
  EXPECT_EQ(outcome(list_portfolios(client)),
            "Internal 研究信封 data 解析失败: invalid type: null, expected struct PortfolioList");
  // data is a generic value first: a repeated key keeps its last value and is no duplicate.
  server.set_default(Reply::json(200, R"({"code":0,"data":{"total":1,"total":0,"items":[]}})"));
  EXPECT_EQ(outcome(list_factor_routes(client)), R"({"items":[],"total":0})");
}

// An empty query list adds no '?', and list_strategies with no pairs sends the bare path.
TEST_F(Calls, EmptyQueriesAreLeftOut) {
  server.set_default(Reply::json(200, envelope(R"({"route_code":"R","deleted":true,"dry_run":false,"mining_runs":0,)"
                                               R"("failed_mining_runs":["m1"],"orphaned_factors":0})")));
  EXPECT_TRUE(delete_factor_route(client, "/research/factor-routes/R", {}));
  EXPECT_TRUE(delete_factor_route(client, "/research/factor-routes/R", {{"dry_run", "true"}}));
  server.set_default(Reply::json(200, envelope(R"({"items":[],"page":1,"page_size":20,"total":0})")));
  EXPECT_TRUE(list_strategies(client, {}));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/open/v1/research/factor-routes/R");
  EXPECT_EQ(seen[1].target, "/open/v1/research/factor-routes/R?dry_run=true");
  EXPECT_EQ(seen[2].target, "/open/v1/research/strategies");
}

// Builds an HttpResponse from a status, headers and a body that was read successfully.
HttpResponse answer(std::uint16_t status, std::string body, std::vector<Header> headers = {}) {
  return HttpResponse{status, std::move(headers), std::move(body)};
}

// Calls the decoders directly. decode_promotion is told whether the request was a read, and
// decode_tag_updated always labels business errors write.
TEST(Decoders, PromotionAndTagUpdated) {
  EXPECT_EQ(outcome(decode_promotion(answer(201, envelope(kPromotionData)), false)),
            R"({"promotion_id":"PR1","experiment_id":null,"strategy_code":"S1","status":"running","phase":"register",)"
            R"("registered":false,"lifecycle":null,"realtime":null,"error":null,)"
            R"("created_at":"2024-01-02T03:04:05+08:00","updated_at":"2024-01-02T03:04:05+08:00"})");
  EXPECT_EQ(outcome(decode_tag_updated(answer(200, envelope(R"({"code":"S1","tag":"t 1"})")))),
            R"({"code":"S1","tag":"t 1"})");

  // A business error keeps the caller's kind of request; tags are only ever written.
  const std::string refused = R"({"code":40901,"msg":"冲突","data":null})";
  // Retry-After 1 becomes 1000 ms; without the header it prints as '-'.
  EXPECT_EQ(outcome(decode_promotion(answer(200, refused, {{"Retry-After", "1"}}), true)),
            "Research 200 40901 冲突 read ra=1000");
  EXPECT_EQ(outcome(decode_promotion(answer(200, refused), false)), "Research 200 40901 冲突 write ra=-");
  EXPECT_EQ(outcome(decode_tag_updated(answer(200, refused))), "Research 200 40901 冲突 write ra=-");

  // An absent required field and an array in place of the object both fail as Internal
  // data-decoding errors.
  EXPECT_EQ(outcome(decode_tag_updated(answer(200, envelope(R"({"code":"S1"})")))),
            "Internal 研究信封 data 解析失败: missing field `tag`");
  EXPECT_EQ(outcome(decode_promotion(answer(200, envelope("[]")), true)),
            "Internal 研究信封 data 解析失败: invalid length 0, expected struct Promotion with 11 elements");
  // A body that could not be read becomes a Network error before any decoding is tried.
  EXPECT_EQ(outcome(decode_tag_updated(HttpResponse{200, {}, std::unexpected(std::string("cut off"))})),
            "Network 读取响应失败: cut off");
}

}  // namespace
