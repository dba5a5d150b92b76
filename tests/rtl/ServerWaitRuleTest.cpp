// The rule of waiting on the database server, on its own: a fake clock, a fake call that answers
// (or not) at a set time, and a fake face whose user answers the question after a set time and
// whose event loop delivers the answer and the requests (Escape, the close box, a signal, the
// display going) at theirs. No display, no server, no real sleep: each case takes microseconds.
#include "rtl/ServerWait.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using Time = steady_clock::time_point;

// The fake clock and what happened when, as "what@ms".
struct World {
    const Time start = Time() + 1h;
    Time now = start;
    std::vector<std::string> log;

    void note(const std::string& what) { log.push_back(what + "@" + std::to_string(duration_cast<milliseconds>(now - start).count())); }
};

class FakeCall : public PendingCall {
public:
    explicit FakeCall(World& w) : w_(w) {}

    std::optional<Time> answerAt;  // none: the server never answers
    std::optional<milliseconds> cancelComesBackAfter;  // none: a cancel is not answered either
    std::function<void()> onAnswer;
    bool notified = false;

    bool answered() const override { return answerAt && w_.now >= *answerAt; }
    bool awaitAnswer(milliseconds timeout) override
    {
        if (answerAt && *answerAt <= w_.now + timeout) {
            w_.now = std::max(w_.now, *answerAt);
            return true;
        }
        w_.now += timeout;
        return false;
    }
    void giveUp() override
    {
        w_.note("give up");
        answerAt = w_.now;  // the connection's end brings the call back
    }
    void cancel() override
    {
        w_.note("cancel");
        if (cancelComesBackAfter)
            answerAt = w_.now + *cancelComesBackAfter;
    }
    void notifyOnAnswer(std::function<void()> f) override { onAnswer = std::move(f); }
    void leftForGood() override { w_.note("left"); }

private:
    World& w_;
};

// Thrown where the program would end from inside the wait (the display gone), never to return.
struct ProgramEnds {};

class FakeFace : public ServerWait {
public:
    struct Reply {
        WaitAnswer answer;
        milliseconds think;  // how long the user takes to answer
    };
    struct Request {
        milliseconds at;
        std::function<void()> act;
        bool done = false;
    };

    FakeFace(World& w, FakeCall* call) : w_(w), call_(call) {}

    std::deque<Reply> replies;
    std::vector<Request> requests;
    bool ended = false;  // the program has ended: nothing more shows

    void begin() override
    {
        ++depth_;
        w_.note("show");
    }
    void end() override
    {
        --depth_;
        if (!ended)
            w_.note("hide");
    }
    bool waiting() const override { return depth_ > 0; }
    WaitAnswer askWaitOn(int seconds, WaitingCall call) override
    {
        w_.note("ask " + std::to_string(seconds) + "s" + (call == WaitingCall::Change ? " change" : ""));
        if (replies.empty())
            throw std::logic_error("a question no one meant to answer");
        const Reply reply = replies.front();
        replies.pop_front();
        dismissed_ = false;
        eventsUntil(w_.now + reply.think, [this] { return dismissed_; });
        return reply.answer;
    }
    void dismissQuestion() override
    {
        dismissed_ = true;
        w_.note("dismissed");
    }
    bool runEvents(milliseconds atMost) override
    {
        stopped_ = false;
        const Time until = w_.now + atMost;
        eventsUntil(until, [this] { return stopped_; });
        return !stopped_ && w_.now >= until;
    }
    void stopEvents() override { stopped_ = true; }
    void whenEventsRun(std::function<void()> f) override { loopRuns_.push_back(std::move(f)); }

    // The application's loop runs (between two user actions).
    void loopRuns()
    {
        for (auto& f : std::exchange(loopRuns_, {}))
            f();
    }

private:
    // Delivers the answer and the requests due up to `until`, in time order, until `done()`.
    void eventsUntil(Time until, const std::function<bool()>& done)
    {
        loopRuns();
        while (!done()) {
            Time next = until;
            Request* request = nullptr;
            for (Request& r : requests)
                if (!r.done && w_.start + r.at <= next && (!request || r.at < request->at)) {
                    request = &r;
                    next = w_.start + r.at;
                }
            const bool answer = call_ && call_->answerAt && !call_->notified && *call_->answerAt <= next;
            if (answer)
                next = *call_->answerAt;
            w_.now = std::max(w_.now, next);
            if (answer) {
                call_->notified = true;
                if (call_->onAnswer)
                    call_->onAnswer();
            } else if (request) {
                request->done = true;
                request->act();
            } else {
                return;
            }
        }
    }

    World& w_;
    FakeCall* call_;
    int depth_ = 0;
    bool stopped_ = false;
    bool dismissed_ = false;
    std::vector<std::function<void()>> loopRuns_;
};

constexpr ServerWaitTiming timing{.askAfter = 15s};

enum class Req { AskNow, CloseBox, Signal, DisplayGoes };
struct Scripted {
    milliseconds at;
    Req what;
};

struct Case {
    const char* name;
    WaitingCall kind;
    std::optional<milliseconds> answer;  // when the server answers; none: never
    std::vector<FakeFace::Reply> replies;
    std::vector<Scripted> requests;
    std::vector<std::string> expected;
    bool withoutDisplay = false;  // the display went before the call was made
    std::optional<milliseconds> cancelComesBackAfter = {};
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

constexpr auto Other = WaitingCall::Other;
constexpr auto Change = WaitingCall::Change;
constexpr auto WaitOn = WaitAnswer::WaitOn;
constexpr auto GiveUp = WaitAnswer::GiveUp;
constexpr auto Cancel = WaitAnswer::CancelCall;

const Case cases[] = {
    {"AnAnswerWithinTheBusyDelayShowsNothing", Other, 900ms, {}, {}, {"answered@900"}},
    {"ASlowCallShowsTheWaitAfterASecondAndAsksAtTheServerWaitTime", Other, 20s, {{WaitOn, 2s}}, {},
     {"show@1000", "ask 15s@15000", "hide@20000", "answered@20000"}},
    {"WaitingOnAsksAgainAfterAnotherPeriod", Other, 40s, {{WaitOn, 1s}, {WaitOn, 1s}}, {},
     {"show@1000", "ask 15s@15000", "ask 15s@31000", "hide@40000", "answered@40000"}},
    {"AnAnswerWhileTheQuestionIsUpClosesIt", Other, 16s, {{WaitOn, 5s}}, {},
     {"show@1000", "ask 15s@15000", "dismissed@16000", "hide@16000", "answered@16000"}},
    {"GivingUpEndsTheCallAsGivenUp", Other, {}, {{GiveUp, 500ms}}, {},
     {"show@1000", "ask 15s@15000", "give up@15500", "hide@15500", "given up@15500"}},
    {"CancellingAChangeEndsThatCallAlone", Change, {}, {{Cancel, 500ms}}, {},
     {"show@1000", "ask 15s change@15000", "cancel@15500", "hide@15510", "answered@15510"}, false, 10ms},
    {"ACancelThatIsNotAnsweredEitherAsksAgain", Change, {}, {{Cancel, 500ms}, {GiveUp, 0ms}}, {},
     {"show@1000", "ask 15s change@15000", "cancel@15500", "ask 15s change@30500", "give up@30500", "hide@30500",
      "given up@30500"}},
    {"EscapeAsksAtOnce", Other, {}, {{GiveUp, 0ms}}, {{3s, Req::AskNow}},
     {"show@1000", "ask 3s@3000", "give up@3000", "hide@3000", "given up@3000"}},
    {"TheCloseBoxAsksAtOnceAndWaitingOnWaitsAFullPeriod", Other, 30s, {{WaitOn, 0ms}, {WaitOn, 0ms}},
     {{2500ms, Req::CloseBox}},
     {"show@1000", "ask 2s@2500", "ask 15s@17500", "hide@30000", "answered@30000"}},
    {"ASignalAsksNothingAndGivesUpAtTheServerWaitTime", Other, {}, {}, {{5s, Req::Signal}},
     {"show@1000", "give up@15000", "hide@15000", "given up@15000"}},
    {"ASignalLetsAnAnswerInTimeEndTheWaitAsUsual", Other, 8s, {}, {{5s, Req::Signal}},
     {"show@1000", "hide@8000", "answered@8000"}},
    {"ASignalWhileTheQuestionIsUpClosesItAndGivesUpAtOnceWhenDue", Other, {}, {{WaitOn, 5s}}, {{17s, Req::Signal}},
     {"show@1000", "ask 15s@15000", "dismissed@17000", "give up@17000", "hide@17000", "given up@17000"}},
    {"ASignalAfterWaitingOnGivesUpWhenTheQuestionWouldComeAgain", Other, {}, {{WaitOn, 0ms}}, {{20s, Req::Signal}},
     {"show@1000", "ask 15s@15000", "give up@30000", "hide@30000", "given up@30000"}},
    {"WithoutADisplayNothingShowsAndTheWaitIsBlockingAndBounded", Other, {}, {}, {},
     {"give up@15000", "given up@15000"}, true},
    {"WithoutADisplayAnAnswerInTimeIsTaken", Other, 9s, {}, {}, {"answered@9000"}, true},
    {"TheDisplayGoingUnderAWaitEndsItBlockingAndBounded", Other, {}, {}, {{4s, Req::DisplayGoes}},
     {"show@1000", "give up@15000", "left@15000", "program ends@15000"}},
    {"TheDisplayGoingUnderAWaitTakesAnAnswerInTime", Other, 9s, {}, {{4s, Req::DisplayGoes}},
     {"show@1000", "left@9000", "program ends@9000"}},
};

class ServerWaitRuleTest : public testing::TestWithParam<Case> {};

TEST_P(ServerWaitRuleTest, DecidesWhatShowsAndHowTheWaitEnds)
{
    const Case& c = GetParam();
    World w;
    FakeCall call(w);
    FakeFace face(w, &call);
    ServerWaitRule rule([&w] { return w.now; }, timing);
    rule.setFace(&face);
    if (c.answer)
        call.answerAt = w.start + *c.answer;
    call.cancelComesBackAfter = c.cancelComesBackAfter;
    face.replies.assign(c.replies.begin(), c.replies.end());
    for (const Scripted& s : c.requests)
        face.requests.push_back({s.at, [&rule, &face, &w, what = s.what] {
                                     switch (what) {
                                     case Req::AskNow: rule.askNow(); break;
                                     case Req::CloseBox: rule.keepClose(); break;
                                     case Req::Signal: EXPECT_FALSE(rule.endSession()) << "kept during a wait"; break;
                                     case Req::DisplayGoes:
                                         rule.displayLost();
                                         face.ended = true;
                                         w.note("program ends");
                                         throw ProgramEnds{};
                                     }
                                 }});
    if (c.withoutDisplay)
        rule.displayLost();
    try {
        const bool answered = rule.waitForAnswer(call, c.kind);
        w.note(answered ? "answered" : "given up");
    } catch (const ProgramEnds&) {
    }
    EXPECT_EQ(w.log, c.expected);
    EXPECT_TRUE(face.replies.empty()) << "a question the rule was expected to ask did not come";
    EXPECT_FALSE(face.waiting() && !face.ended) << "every wait shown is ended";
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerWaitRuleTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Busy time counts per user action from the last time the event loop ran: quick calls add up to
// the busy delay, after which a call shows the wait unless it answers within 50 ms.
TEST(ServerWaitRuleBusyTime, CountsPerUserActionFromTheLastTimeTheLoopRan)
{
    World w;
    FakeCall call(w);
    FakeFace face(w, &call);
    ServerWaitRule rule([&w] { return w.now; }, timing);
    rule.setFace(&face);
    const auto callTaking = [&](milliseconds taking) {
        call.answerAt = w.now + taking;
        call.notified = false;
        w.note(rule.waitForAnswer(call) ? "answered" : "given up");
    };
    callTaking(700ms);  // within the delay
    callTaking(700ms);  // the action's 300 ms left, then shown; its wait ran the loop
    callTaking(990ms);  // counted from the end of that wait
    face.loopRuns();    // the next user action
    callTaking(990ms);
    callTaking(100ms);  // over the delay: shown after 50 ms
    EXPECT_EQ(w.log, (std::vector<std::string>{"answered@700", "show@1000", "hide@1400", "answered@1400",
                                               "answered@2390", "answered@3380", "show@3430", "hide@3480",
                                               "answered@3480"}));
}

// A signal or a close box during a wait is kept for the application until the wait is over, and
// stops a long operation's progress; a signal with no wait showing ends the program at once. A
// new face (a new application) starts afresh.
TEST(ServerWaitRuleRequests, AreKeptDuringAWaitAndCarriedOutOnce)
{
    World w;
    FakeFace face(w, nullptr);
    ServerWaitRule rule([&w] { return w.now; }, timing);
    rule.setFace(&face);

    EXPECT_TRUE(rule.operationMayGoOn());
    face.begin();
    rule.keepClose();
    EXPECT_FALSE(rule.operationMayGoOn()) << "a close box stops a long operation";
    EXPECT_TRUE(rule.requestKept());
    EXPECT_FALSE(rule.endSession()) << "a wait shows: the end is kept";
    EXPECT_TRUE(rule.ending());
    face.end();
    EXPECT_TRUE(rule.takeKeptRequest());
    EXPECT_FALSE(rule.requestKept());
    EXPECT_FALSE(rule.takeKeptRequest()) << "carried out once";

    ServerWaitRule idle([&w] { return w.now; }, timing);
    idle.setFace(&face);
    EXPECT_TRUE(idle.endSession()) << "no wait shows: the program ends at once";
    EXPECT_FALSE(idle.requestKept());
    EXPECT_FALSE(idle.operationMayGoOn());

    FakeFace next(w, nullptr);
    idle.setFace(&next);
    EXPECT_FALSE(idle.ending()) << "a new application's face starts a new session";
    EXPECT_TRUE(idle.operationMayGoOn());
}

struct ExitCase {
    int runCode;
    bool notCommitted;
    bool outcomeUnknown;
    int exitCode;
    const char* says;  // what standard error is told, in part; empty: nothing
};

// The exit code tells what became of the posted changes; known losses say more than an unknown
// commit, and a failure of the program's own stands as it is.
TEST(ServerWaitRuleExitCode, TellsWhatBecameOfThePostedChanges)
{
    const ExitCase table[] = {
        {0, false, false, 0, ""},
        {0, true, false, 1, "the changes posted were not committed."},
        {0, false, true, 3, "whether the changes posted were committed is unknown"},
        {0, true, true, 1, "the changes posted were not committed."},
        {1, false, true, 1, "whether the changes posted were committed is unknown"},
    };
    for (const ExitCase& row : table) {
        ServerWaitRule rule;
        if (row.notCommitted)
            rule.postedChanges().noteNotCommitted();
        if (row.outcomeUnknown)
            rule.postedChanges().noteOutcomeUnknown();
        const QString text = rule.postedChanges().outcomeText();
        const std::string where = "run " + std::to_string(row.runCode) + ", not committed " + std::to_string(row.notCommitted)
                                + ", unknown " + std::to_string(row.outcomeUnknown);
        EXPECT_EQ(rule.exitCode(row.runCode), row.exitCode) << where;
        if (*row.says)
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(row.says))) << where << ": " << text.toStdString();
        else
            EXPECT_TRUE(text.isEmpty()) << where << ": " << text.toStdString();
    }
}

} // namespace
