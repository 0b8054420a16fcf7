#pragma once
// Research problems (list, one problem, the catalogue of options for defining
// one) and the caller's identity check (research envelope data). Segment dates
// here are plain texts, never normalised.
#include "json/value_text.hpp"
#include "records/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::models {

struct TimeSegment {
  std::string edt;
  std::string name;
  std::string sdt;
};
BRX_RECORD(TimeSegment, req("edt", &TimeSegment::edt), req("name", &TimeSegment::name), req("sdt", &TimeSegment::sdt))

// Not alphabetical: `problem_type` stands between `symbols` and `type_label`,
// and `time_segments` comes last.
struct ProblemView {
  std::string code;
  std::string dataset;
  std::string description;
  std::optional<std::vector<std::string>> domains;
  bool editable = false;
  std::string freq;
  std::string name;
  std::string source;
  std::vector<std::string> symbols;
  std::string problem_type;
  std::string type_label;
  std::optional<std::vector<TimeSegment>> time_segments;
};
BRX_RECORD(ProblemView,
           req("code", &ProblemView::code),
           req("dataset", &ProblemView::dataset),
           req("description", &ProblemView::description),
           opt("domains", &ProblemView::domains, omit_when_absent | may_leave_out),
           req("editable", &ProblemView::editable),
           req("freq", &ProblemView::freq),
           req("name", &ProblemView::name),
           req("source", &ProblemView::source),
           def("symbols", &ProblemView::symbols),
           req("problem_type", &ProblemView::problem_type),
           req("type_label", &ProblemView::type_label),
           opt("time_segments", &ProblemView::time_segments, omit_when_absent | may_leave_out))

struct ProblemList {
  std::vector<ProblemView> items;
  std::int64_t total = 0;
};
BRX_RECORD(ProblemList, def("items", &ProblemList::items), req("total", &ProblemList::total))

struct LabeledOption {
  std::string label;
  std::string value;
};
BRX_RECORD(LabeledOption, req("label", &LabeledOption::label), req("value", &LabeledOption::value))

struct ProblemTypeOption {
  std::string id_field;
  std::string id_hint;
  std::string id_label;
  std::string label;
  std::string value;
};
BRX_RECORD(ProblemTypeOption,
           req("id_field", &ProblemTypeOption::id_field),
           req("id_hint", &ProblemTypeOption::id_hint),
           req("id_label", &ProblemTypeOption::id_label),
           req("label", &ProblemTypeOption::label),
           req("value", &ProblemTypeOption::value))

// Every member may be missing, so an empty array reads like an empty object.
struct ProblemMeta {
  // A missing or null `code_gen` is not printed, any other value is. Held as an
  // optional value whose null reads as absent, that is exactly a defaulted value
  // that prints only when it is not null.
  std::optional<json::ValueText> code_gen;
  std::vector<LabeledOption> dataset_options;
  std::vector<TimeSegment> default_time_segments;
  std::vector<LabeledOption> freq_options;
  std::optional<std::string> max_time_segment_date;
  std::vector<ProblemTypeOption> problem_types;
  std::vector<std::string> required_segments;
};
BRX_RECORD(ProblemMeta,
           opt("code_gen", &ProblemMeta::code_gen, omit_when_absent | may_leave_out),
           def("dataset_options", &ProblemMeta::dataset_options),
           def("default_time_segments", &ProblemMeta::default_time_segments),
           def("freq_options", &ProblemMeta::freq_options),
           opt("max_time_segment_date", &ProblemMeta::max_time_segment_date, omit_when_absent | may_leave_out),
           def("problem_types", &ProblemMeta::problem_types),
           def("required_segments", &ProblemMeta::required_segments))

struct WhoAmI {
  std::string user_id;
};
BRX_RECORD(WhoAmI, req("user_id", &WhoAmI::user_id))

}  // namespace brx::models
