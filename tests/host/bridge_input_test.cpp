// What a hostile or buggy page can send the bridge: wrong types at every argument and nested
// member, messages that are not JSON, too deep or too large. Every call is answered and nothing
// changes unless the call succeeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/view_message.hpp"
#include "core/json_limits.hpp"
#include "core/log.hpp"
#include "fakes/bridge_rig.hpp"

namespace plumora::bridge {
namespace {

namespace fs = std::filesystem;
using testing::BridgeRig;
using testing::FakeWindow;

using Accepts = std::function<bool(const Json&)>;

// A literal such as 7 is held as a signed integer, while std::uint64_t values and non-negative
// numbers parsed from text are held as unsigned, so both forms have to pass. 1.5 is neither and
// fails.
bool is_uint(const Json& value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}
// is_uint must come first: get<std::uint64_t>() would wrap -1 to a huge value instead of failing.
// Of the probes, 0 and 7 pass, while 2^40 (1099511627776) is above 4294967295.
bool is_u32(const Json& value) {
  return is_uint(value) && value.get<std::uint64_t>() <= 0xffff'ffffu;
}
const Accepts kString = [](const Json& v) { return v.is_string(); };
const Accepts kBool = [](const Json& v) { return v.is_boolean(); };
const Accepts kU32 = is_u32;
const Accepts kUint = is_uint;
const Accepts kNumber = [](const Json& v) { return v.is_number(); };
const Accepts kRid = [](const Json& v) { return v == 1; };  // the one open store
const Accepts kFlags = [](const Json& v) { return is_u32(v) && v.get<std::uint64_t>() <= 63; };
const Accepts kOptionalObject = [](const Json& v) { return v.is_null() || v.is_object(); };
const Accepts kOptionalBool = [](const Json& v) { return v.is_null() || v.is_boolean(); };
const Accepts kOptionalNumber = [](const Json& v) { return v.is_null() || v.is_number(); };
// Null, a switch, or a delay in milliseconds of at most one day: 24 * 60 * 60 * 1000 = 86400000.
// The probes 0 and 7 pass as delays; -1, 1.5 and 2^40 are refused.
const Accepts kAutoSave = [](const Json& v) {
  return v.is_null() || v.is_boolean() || (is_uint(v) && v.get<std::uint64_t>() <= 86'400'000);
};

// One argument or nested member of a call, and what it accepts.
struct Position {
  // Keys from the outside in: {"target", "kind"} means args["target"]["kind"]. At least one key is
  // needed, since with_member takes the last one.
  std::vector<std::string> path;
  // A left-out member is judged as null, so the predicate of an optional one has to accept null.
  Accepts accepts;
};

struct Command {
  std::string name;
  Json args;  // a call that succeeds
  std::vector<Position> positions;
};

// Values of every JSON type, and edge values of numbers.
const std::vector<Json> kProbes{nullptr,
                                true,
                                0,
                                -1,
                                7,
                                std::uint64_t{1} << 40,
                                1.5,
                                "text",
                                Json::array(),
                                Json::array({1}),
                                Json::object(),
                                {{"kind", "Any"}, {"label", "main"}}};

// Everything a refused call must leave as it was: the data folder, the stores, the listeners,
// the windows.
Json observable_state(BridgeRig& rig) {
  Json state;
  for (const auto& entry : fs::recursive_directory_iterator(rig.data.path)) {
    if (entry.is_regular_file()) {
      state["files"][entry.path().string()] = testing::read_file(entry.path());
    }
  }
  if (auto store = rig.stores.store(1)) state["entries"] = (*store)->entries();
  for (const char* event : {"config-changed", "titlebar-hide", "x"}) {
    state["listeners"][event] = rig.bridge.events().listener_count(event);
  }
  // Deliveries are compared by number alone: the list grows when an event is sent to the view, so
  // an emit that went out despite its error shows here.
  for (FakeWindow* window : {&rig.main, &rig.config}) {
    state["windows"][window->label()] = {
        {"log", window->log},
        {"buttons", window->buttons_visible},
        {"deliveries", window->deliveries.size()},
    };
  }
  return state;
}

// Works on its own copy of args, so the command's valid arguments stay intact for the next
// variant. The loop stops at the parent of the last key: for {"target", "kind"} it steps into
// "target" once, and then "kind" is set or erased. The parents should exist in args, as operator[]
// would create missing ones.
Json with_member(Json args, const std::vector<std::string>& path,
                 const std::optional<Json>& value) {
  Json* at = &args;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) at = &(*at)[path[i]];
  if (value) {
    (*at)[path.back()] = *value;
  } else {
    at->erase(path.back());
  }
  return args;
}

std::string joined(const std::vector<std::string>& path) {
  std::string text;
  for (const auto& part : path) text += (text.empty() ? "" : ".") + part;
  return text;
}

// Puts the probes, and the member's absence, at each listed position of an otherwise valid call.
// Where the position does not accept the value, the call must answer an error and observable_state
// must be the same before and after. A new row needs args that succeed and predicates that accept
// exactly what the command accepts: one too strict demands an error from a valid call, one too
// loose skips the probe.
TEST(BridgeInput, AWrongTypeAtAnyArgumentOrMemberIsAnErrorAndChangesNothing) {
  const Position rid{{"rid"}, kRid};
  const Position key{{"key"}, kString};
  // Rows run in order on one rig, and a row's valid call takes effect before the next row starts.
  // The delete row names a key that was never set and still has to succeed.
  const std::vector<Command> commands{
      {"plugin:event|listen",
       {{"event", "x"}, {"handler", 1}, {"target", {{"kind", "Any"}}}},
       {{{"event"}, kString},
        {{"handler"}, kUint},
        {{"target"}, kOptionalObject},
        {{"target", "kind"}, [](const Json& v) { return v == "Any"; }}}},
      {"plugin:event|unlisten",
       {{"event", "x"}, {"eventId", 99}},
       {{{"event"}, kString}, {{"eventId"}, kUint}}},
      {"plugin:event|emit", {{"event", "x"}, {"payload", 1}}, {{{"event"}, kString}}},
      {"plugin:event|emit_to",
       {{"event", "x"}, {"target", {{"label", "main"}}}},
       {{{"event"}, kString},
        {{"target"}, [](const Json& v) { return v.is_object(); }},
        {{"target", "label"}, kString}}},
      {"plugin:store|load",
       {{"path", "plumora-config.json"},
        {"options",
         {{"defaults", Json::object()},
          {"autoSave", false},
          {"startEmpty", false},
          {"ignoreDefaults", false}}}},
       {{{"path"}, kString},
        {{"options"}, kOptionalObject},
        {{"options", "defaults"}, kOptionalObject},
        {{"options", "autoSave"}, kAutoSave},
        {{"options", "startEmpty"}, kOptionalBool},
        {{"options", "ignoreDefaults"}, kOptionalBool}}},
      {"plugin:store|get_store", {{"path", "plumora-config.json"}}, {{{"path"}, kString}}},
      {"plugin:store|get", {{"rid", 1}, {"key", "k"}}, {rid, key}},
      {"plugin:store|set", {{"rid", 1}, {"key", "k"}, {"value", 1}}, {rid, key}},
      {"plugin:store|has", {{"rid", 1}, {"key", "k"}}, {rid, key}},
      {"plugin:store|delete", {{"rid", 1}, {"key", "absent"}}, {rid, key}},
      {"plugin:store|keys", {{"rid", 1}}, {rid}},
      {"plugin:store|length", {{"rid", 1}}, {rid}},
      {"plugin:store|save", {{"rid", 1}}, {rid}},
      {"plugin:store|clear", {{"rid", 1}}, {rid}},
      {"plugin:window-state|restore_state",
       {{"label", "main"}, {"flags", 0}},
       {{{"label"}, [](const Json& v) { return v == "main" || v == "config"; }},
        {{"flags"}, kFlags}}},
      {"plugin:window-state|save_window_state", {{"flags", 0}}, {{{"flags"}, kFlags}}},
      {"plugin:window|close",
       {{"label", "config"}},
       {{{"label"}, [](const Json& v) { return v.is_null() || v == "config"; }}}},
      {"plugin:window|start_dragging",
       {{"rootX", 1}, {"rootY", 2}},
       {{{"rootX"}, kOptionalNumber}, {{"rootY"}, kOptionalNumber}}},
      {"plugin:window|monitor_from_point",
       {{"x", 1}, {"y", 2}},
       {{{"x"}, kNumber}, {{"y"}, kNumber}}},
      {"set_traffic_light_visibility", {{"visible", true}}, {{{"visible"}, kBool}}},
  };

  BridgeRig rig;
  // No auto-save: a delayed write must not land between a refused call and the check after it.
  ASSERT_EQ(rig.call(rig.config, "plugin:store|load",
                     {{"path", "plumora-config.json"}, {"options", {{"autoSave", false}}}}),
            Json(1));
  // This and the save below give the store and its file content, so that a refused set, delete or
  // clear that acted anyway would change the snapshot.
  ASSERT_TRUE(rig.call(rig.config, "plugin:store|set", {{"rid", 1}, {"key", "k"}, {"value", 1}}));
  ASSERT_TRUE(rig.call(rig.config, "plugin:store|save", {{"rid", 1}}));
  // The listener sits in the main view while the probing calls come from the config view, so an
  // emit let through by mistake would add to main's deliveries.
  ASSERT_TRUE(rig.call(rig.main, "plugin:event|listen", {{"event", "x"}, {"handler", 5}}));

  int refused = 0;
  for (const auto& command : commands) {
    for (const auto& position : command.positions) {
      // std::nullopt means no member at all, which is a different message from the nullptr probe,
      // where the member is there and holds null.
      std::vector<std::optional<Json>> variants{std::nullopt};  // the member left out
      for (const auto& probe : kProbes) variants.emplace_back(probe);
      for (const auto& variant : variants) {
        if (position.accepts(variant.value_or(Json(nullptr)))) continue;
        const Json args = with_member(command.args, position.path, variant);
        const Json before = observable_state(rig);
        const auto reply = rig.call(rig.config, command.name, args);
        const std::string what = command.name + " " + joined(position.path) + " = " +
                                 (variant ? variant->dump() : "(missing)");
        ASSERT_FALSE(reply) << what << " answered " << reply->dump();
        // The rig turns a call that was never answered into this error, which the ASSERT_FALSE
        // above would accept by itself.
        EXPECT_NE(reply.error().text, "no answer within 10 s") << what;
        EXPECT_EQ(observable_state(rig), before) << what;
        ++refused;
      }
    }
    // The call itself is fine.
    EXPECT_TRUE(rig.call(rig.config, command.name, command.args)) << command.name;
  }
  // Guards against predicates that accept too much, which would skip checks without failing. No
  // probe equals 1, so a rid position refuses all 13 variants (twelve probes and the missing
  // member); the eight rid positions alone give 8 * 13 = 104 refusals.
  EXPECT_GT(refused, 200);
}

TEST(BridgeInput, NamesTheMemberAndWhatIsWrongWithIt) {
  BridgeRig rig;
  const auto listen = [&](Json target) {
    auto reply = rig.call(rig.main, "plugin:event|listen",
                          {{"event", "x"}, {"handler", 1}, {"target", std::move(target)}});
    return reply ? std::string("answered") : reply.error().text;
  };
  // The text names the argument and the command without its "plugin:event|" part. A fault inside
  // the target names the member after the prefix; a target that is no object is itself the fault.
  const std::string prefix = "invalid args `target` for command `listen`: ";
  EXPECT_EQ(listen({{"kind", nullptr}}), prefix + "`kind` must be a string, not null");
  EXPECT_EQ(listen({{"kind", 5}}), prefix + "`kind` must be a string, not integer `5`");
  EXPECT_EQ(listen({{"kind", Json::array()}}), prefix + "`kind` must be a string, not sequence");
  EXPECT_EQ(listen(Json::object()), prefix + "`kind` is missing");
  EXPECT_EQ(listen("Any"), prefix + "invalid type: string \"Any\", expected a map");
  EXPECT_EQ(listen({{"kind", "Window"}}), prefix + "only the target kind \"Any\" is supported");
  EXPECT_EQ(rig.bridge.events().listener_count("x"), 0u);

  // An auto-save delay beyond a day would overflow the timer's clock.
  const auto load = [&](std::uint64_t delay) {
    return rig.call(rig.main, "plugin:store|load",
                    {{"path", "s.json"}, {"options", {{"autoSave", delay}}}});
  };
  EXPECT_TRUE(load(86'400'000));
  EXPECT_EQ(load(86'400'001).error().text,
            "invalid args `options` for command `load`: `autoSave` must be a boolean or a number "
            "of milliseconds up to 86400000");
}

TEST(BridgeInput, AMessageIsReadWithinItsLimitsAndEachFaultHasItsOwnText) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  // {"cmd":"c","args":{"v":<value>}} nests two levels around the value.
  const auto message_of_depth = [&](int depth) {
    // For depth 64 the value is 62 arrays. A depth below 2 would go negative here and become a
    // huge string length in the cast.
    return R"({"cmd":"c","args":{"v":)" + nested(depth - 2) + "}}";
  };
  // A message of exactly `size` bytes.
  const auto message_of_size = [](std::size_t size) {
    // head is 24 bytes and tail 3, so a message of 100 bytes gets 73 times the letter x. A size
    // below 27 would wrap around in the unsigned subtraction.
    const std::string head = R"({"cmd":"c","args":{"v":")";
    const std::string tail = R"("}})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
  };
  const std::string too_deep = "The bridge message nests arrays and objects deeper than 64 levels.";
  const std::string too_large = "The bridge message is larger than 1048576 bytes.";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: parsed
  };
  // Both limits are inclusive: the limit itself parses, one more fails. Byte positions count from
  // 1, so in "{cmd: 1}" the fault is the c after the brace, byte 2. Before the lone surrogate
  // stand 24 bytes and its escape takes 6; that the second half is missing shows only at the
  // closing quote, byte 31. 1e999 is well-formed JSON but beyond the largest double, about
  // 1.8e308, hence a text of its own without a position.
  const Case cases[] = {
      {"depth limit - 1", message_of_depth(kMaxJsonDepth - 1), ""},
      {"depth limit", message_of_depth(kMaxJsonDepth), ""},
      {"depth limit + 1", message_of_depth(kMaxJsonDepth + 1), too_deep},
      {"10 000 deep", message_of_depth(10'000), too_deep},
      {"brackets inside a string do not count",
       R"({"cmd":"c","args":{"v":")" + std::string(100, '[') + R"("}})", ""},
      {"size limit - 1", message_of_size(kMaxBridgeMessageBytes - 1), ""},
      {"size limit", message_of_size(kMaxBridgeMessageBytes), ""},
      {"size limit + 1", message_of_size(kMaxBridgeMessageBytes + 1), too_large},
      {"empty", "", "The bridge message is not valid JSON (at byte 1)."},
      {"not JSON", "{cmd: 1}", "The bridge message is not valid JSON (at byte 2)."},
      {"a lone surrogate", R"({"cmd":"c","args":{"v":"\ud800"}})",
       "The bridge message is not valid JSON (at byte 31)."},
      {"a number beyond a double", R"({"cmd":"c","args":{"v":1e999}})",
       "The bridge message is not valid JSON (a number is out of range)."},
      {"not an object", "[]", "A bridge message must be an object."},
      {"no command", R"({"args":{}})", "A bridge message needs a command name."},
      {"a command that is no string", R"({"cmd":5})", "A bridge message needs a command name."},
      {"arguments that are no object", R"({"cmd":"c","args":[1]})",
       "The arguments of a bridge message must be an object."},
      {"arguments null", R"({"cmd":"c","args":null})", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_view_message(c.text);
    EXPECT_EQ(parsed ? std::string() : parsed.error().text, c.error) << c.name;
  }
}

TEST(BridgeInput, NothingTooDeepReachesAStoreOrAView) {
  BridgeRig rig;
  ASSERT_TRUE(rig.call(rig.main, "plugin:event|listen", {{"event", "x"}, {"handler", 1}}));
  ASSERT_EQ(rig.call(rig.config, "plugin:store|load", {{"path", "s.json"}}), Json(1));
  const auto nested = [](int depth) {
    Json value = 0;
    for (int i = 0; i < depth; ++i) value = Json::array({std::move(value)});
    return value;
  };
  // A value is held one level below the store file's object, so one level less than files.
  const int value_limit = kMaxJsonDepth - 1;
  // With a limit of 64, the stored values are 62, 63 and 64 levels deep and the emitted payloads
  // 63, 64 and 65. A payload is measured by itself, so it may be one level deeper than a stored
  // value, and each series ends with its one refusal.
  for (int depth : {value_limit - 1, value_limit, value_limit + 1}) {
    const bool fits = depth <= value_limit;
    EXPECT_EQ(static_cast<bool>(rig.call(rig.config, "plugin:store|set",
                                         {{"rid", 1}, {"key", "k"}, {"value", nested(depth)}})),
              fits)
        << depth;
    EXPECT_EQ(static_cast<bool>(rig.call(rig.config, "plugin:event|emit",
                                         {{"event", "x"}, {"payload", nested(depth + 1)}})),
              depth + 1 <= kMaxJsonDepth)
        << depth;
  }
  ASSERT_TRUE(rig.call(rig.config, "plugin:store|save", {{"rid", 1}}));
  // The refused value came last, so finding the 63-level one shows that the refusal did not
  // disturb the value set before it.
  EXPECT_EQ(Json::parse(testing::read_file(rig.data.path / "s.json"))["k"], nested(value_limit));
  EXPECT_EQ(rig.main.deliveries.size(), 2u);
}

TEST(BridgeInput, ACommandThatThrowsIsAnsweredWithAnErrorAndLogged) {
  std::vector<std::string> lines;
  // The sink holds a reference to lines, so it is replaced by an empty one below before lines goes
  // out of scope.
  set_log_sink([&lines](std::string_view line) { lines.emplace_back(line); });
  BridgeRig rig;
  // Throws without using its responder, so the bridge has to give the answer itself.
  rig.bridge.add_host_command("boom", [](const CallContext&, const Json&, shell::Responder) {
    throw std::runtime_error("out of luck");
  });
  // Answers first and throws afterwards: the first answer stands, and the exception shows in the
  // log alone.
  rig.bridge.add_host_command("answer_then_boom",
                              [](const CallContext&, const Json&, shell::Responder respond) {
                                respond(Json("first"));
                                throw std::runtime_error("too late");
                              });
  const auto boom = rig.call(rig.main, "boom");
  ASSERT_FALSE(boom);
  EXPECT_EQ(boom.error().text, "Command boom failed: out of luck");
  EXPECT_EQ(rig.call(rig.main, "answer_then_boom"), Json("first"));
  set_log_sink({});
  EXPECT_EQ(lines, (std::vector<std::string>{"command boom failed: out of luck",
                                             "command answer_then_boom failed: too late"}));
}

// A foreign unlisten is answered as a success although it removes nothing, so the emit that
// follows is what shows whether the listener is still there.
TEST(BridgeInput, UnlistenRemovesOnlyTheCallersOwnListener) {
  BridgeRig rig;
  const auto id =
      rig.call(rig.main, "plugin:event|listen", {{"event", "titlebar-hide"}, {"handler", 3}});
  ASSERT_TRUE(id);
  // The settings view guesses the main view's id: nothing happens.
  EXPECT_TRUE(rig.call(rig.config, "plugin:event|unlisten",
                       {{"event", "titlebar-hide"}, {"eventId", *id}}));
  ASSERT_TRUE(rig.bridge.events().emit("titlebar-hide", nullptr));
  EXPECT_EQ(rig.main.deliveries.size(), 1u);
  // Its owner removes it.
  EXPECT_TRUE(
      rig.call(rig.main, "plugin:event|unlisten", {{"event", "titlebar-hide"}, {"eventId", *id}}));
  ASSERT_TRUE(rig.bridge.events().emit("titlebar-hide", nullptr));
  // Deliveries add up over the test, so a count still at 1 means the second emit did not reach the
  // main view.
  EXPECT_EQ(rig.main.deliveries.size(), 1u);
}

}  // namespace
}  // namespace plumora::bridge
