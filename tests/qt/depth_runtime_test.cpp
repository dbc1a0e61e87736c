// The depth runtime against a stand-in worker (tests/support/depth_test_worker):
// jobs answered, hostile replies kept away from the Slot, time-out and
// back-off, idle close, and a stop that joins with a hung worker.
#include "depth/depth08_foreground.h"
#include "depth/depth08_runtime.h"
#include "depth/depth_services.h"
#include "depth/depth08_worker_process.h"
#include "tests/support/blog_capture.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kReady = QStringLiteral("景深就绪");
const QString kTimedOut = QStringLiteral("景深工作进程超时或退出 · 保持清晰");
const QString kUnavailable = QStringLiteral("景深运行环境不可用 · 保持清晰");

// Polls until pred holds; false after `ms` (a guard against a hang, not a speed check).
bool waitUntil(const std::function<bool()> &pred, int ms = 15000)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	while (!pred()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		QThread::msleep(5);
	}
	return true;
}

bool processGone(qint64 pid)
{
	return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

struct Rig {
	QTemporaryDir dir;
	QString log = dir.filePath(QStringLiteral("worker.log"));
	QString file = dir.filePath(QStringLiteral("depth08-runtime.json"));
	std::unique_ptr<DepthRuntime08> rt = std::make_unique<DepthRuntime08>();

	explicit Rig(const QString &mode)
	{
		rt->timing.backoff_ms = 400;
		rt->timing.read_ms = 1500;
		rt->timing.write_ms = 1500;
		rt->timing.close_ms = 1000;
		rt->timing.kill_ms = 1000;
		rt->runtime_file = file;
		writeRuntime(mode);
	}

	void writeRuntime(const QString &mode, bool withPython = true)
	{
		QJsonObject o{{"worker", mode + QStringLiteral(",log=") + log}, {"state", dir.filePath("state")}};
		if (withPython)
			o.insert("python", QStringLiteral(R417_DEPTH_TEST_WORKER));
		QFile f(file);
		f.open(QIODevice::WriteOnly | QIODevice::Truncate);
		f.write(QJsonDocument(o).toJson());
	}

	QStringList lines(const QString &prefix) const
	{
		QFile f(log);
		QStringList out;
		if (f.open(QIODevice::ReadOnly))
			for (const QByteArray &l : f.readAll().split('\n'))
				if (l.startsWith(prefix.toUtf8()))
					out << QString::fromUtf8(l);
		return out;
	}
	qint64 lastPid() const
	{
		const QStringList p = lines("pid ");
		return p.isEmpty() ? 0 : p.last().mid(4).toLongLong();
	}

	static std::shared_ptr<Slot> slot(const std::string &id)
	{
		auto s = std::make_shared<Slot>();
		s->id = id;
		s->active = true;
		s->lens = QJsonObject{{"aperture", 2.8},
				      {"auto_focus", false},
				      {"manual_m", 1.5},
				      {"breathing_pct", 0.5}};
		return s;
	}

	static DepthJob08 job(const std::shared_ptr<Slot> &s, double stamp = 1000, uint64_t generation = 1)
	{
		DepthJob08 j;
		j.slot = s;
		j.background.width = 8;
		j.background.height = 4;
		j.background.data = QByteArray(8 * 4 * 4, char(0x40));
		j.background.stamp = stamp;
		j.header = QJsonObject{{"id", QString::fromStdString(s->id)},
				       {"camera", "cam"},
				       {"generation", double(generation)},
				       {"stamp", stamp}};
		return j;
	}

	void start() { ASSERT_TRUE(depth08_runtime_start(*rt)); }
	void submit(const DepthJob08 &j) { ASSERT_TRUE(depth08_submit_job(*rt, j)); }
};

size_t pending(DepthRuntime08 &rt)
{
	std::lock_guard<std::mutex> lock(rt.mutex);
	return rt.jobs.size();
}

QString statusOf(Slot &s)
{
	std::lock_guard<std::mutex> lock(s.mutex);
	return s.status;
}

DepthResult08 resultOf(Slot &s)
{
	std::lock_guard<std::mutex> lock(s.mutex);
	return s.result;
}

} // namespace

TEST(DepthRuntime, AnswersJobsWithOneProcessAndTheLensAtSendTime)
{
	Rig rig(QStringLiteral("ok"));
	auto slot = Rig::slot("filter-a");
	rig.start();
	rig.submit(Rig::job(slot, 500));
	ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kReady; }));
	const DepthResult08 first = resultOf(*slot);
	EXPECT_EQ(first.depth.size(), 8 * 4 * 4);
	EXPECT_TRUE(first.reply.value("valid").toBool());
	EXPECT_EQ(first.reply.value("worker_note").toString(), QStringLiteral("test")); // whole header kept
	EXPECT_EQ(first.generation, 1u);
	EXPECT_EQ(first.stamp, 500.0);

	// The lens travels as the Slot holds it when the request is written.
	{
		std::lock_guard<std::mutex> lock(slot->mutex);
		slot->lens["aperture"] = 5.6;
	}
	rig.submit(Rig::job(slot, 600));
	ASSERT_TRUE(waitUntil([&] { return resultOf(*slot).stamp == 600.0; }));

	const QStringList requests = rig.lines("request ");
	ASSERT_EQ(requests.size(), 2);
	EXPECT_EQ(requests[0], QStringLiteral("request filter-a 1 8x4 0x0 2.800000"));
	EXPECT_EQ(requests[1], QStringLiteral("request filter-a 1 8x4 0x0 5.600000"));
	EXPECT_EQ(rig.rt->process_starts.load(), 1u);
	const QStringList env = rig.lines("env ");
	ASSERT_EQ(env.size(), 1);
	EXPECT_EQ(env[0], QStringLiteral("env -u PYTHONDONTWRITEBYTECODE=1 PYTHONUTF8=1 HF_HUB_OFFLINE=1 "
					 "TRANSFORMERS_OFFLINE=1 YOLO_CONFIG_DIR=") +
				  rig.dir.filePath("state"));
	// Its diagnostics are discarded by the system, never buffered by the host.
	EXPECT_EQ(rig.lines("stderr "), QStringList{QStringLiteral("stderr /dev/null")});
	{
		std::lock_guard<std::mutex> lock(slot->mutex);
		EXPECT_EQ(slot->submitted_jobs, 2u);
	}
}

// A worker that breaks the framing is killed and the filter's result cleared;
// a reply that parses but is not acceptable is stored as invalid, without
// depth; an out-of-range zoom is stored clamped.
TEST(DepthRuntime, HostileRepliesNeverReachTheSlot)
{
	enum Outcome { kKilled, kInvalid, kClamped };
	struct Case {
		const char *mode;
		Outcome outcome;
	};
	const Case cases[] = {
		{"len0", kKilled},      {"len65537", kKilled}, {"garbage", kKilled},      {"nobytes", kKilled},
		{"hugebytes", kKilled}, {"exit", kKilled},     {"bytes0valid", kInvalid}, {"negdims", kInvalid},
		{"nan", kInvalid},      {"neg", kInvalid},     {"zero", kInvalid},        {"huge", kInvalid},
		{"hugezoom", kClamped},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mode);
		testenv::BlogCapture log;
		Rig rig(QString::fromLatin1(c.mode));
		auto slot = Rig::slot("filter-h");
		{
			// A valid result from before, which a framing failure must clear.
			std::lock_guard<std::mutex> lock(slot->mutex);
			slot->result.depth = QByteArray(16, '\x01');
			slot->result.reply = QJsonObject{{"valid", true}};
		}
		rig.start();
		rig.submit(Rig::job(slot));
		if (c.outcome == kKilled) {
			ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kTimedOut; }));
			if (QByteArray(c.mode) == "exit") {
				EXPECT_EQ(log.count("worker exited (exit code 3)"), 1);
			} else {
				EXPECT_EQ(log.count("(exit code"), 0)
					<< "a worker killed for its reply did not end on its own";
			}
			EXPECT_TRUE(resultOf(*slot).reply.isEmpty());
			EXPECT_TRUE(resultOf(*slot).depth.isEmpty());
			ASSERT_TRUE(waitUntil([&] { return processGone(rig.lastPid()); }));
			continue;
		}
		ASSERT_TRUE(waitUntil([&] { return resultOf(*slot).generation == 1; }));
		const DepthResult08 r = resultOf(*slot);
		EXPECT_EQ(statusOf(*slot), kReady);
		EXPECT_FALSE(processGone(rig.lastPid()));
		if (c.outcome == kInvalid) {
			EXPECT_FALSE(r.reply.value("valid").toBool(true));
			EXPECT_TRUE(r.depth.isEmpty());
		} else {
			EXPECT_TRUE(r.reply.value("valid").toBool());
			EXPECT_DOUBLE_EQ(r.reply.value("zoom").toDouble(), 1.2);
		}
	}
}

TEST(DepthRuntime, DropsRepliesForAnotherGenerationOrFilterAndKeepsTheProcess)
{
	for (const char *mode : {"behind-first", "otherid"}) {
		SCOPED_TRACE(mode);
		Rig rig(QString::fromLatin1(mode));
		auto slot = Rig::slot("filter-b");
		rig.start();
		rig.submit(Rig::job(slot, 100));
		ASSERT_TRUE(waitUntil([&] { return rig.lines("request ").size() == 1; }));
		rig.submit(Rig::job(slot, 200));
		ASSERT_TRUE(waitUntil([&] { return rig.lines("request ").size() == 2; }));
		if (QByteArray(mode) == "behind-first") {
			ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kReady; }));
			EXPECT_EQ(resultOf(*slot).stamp, 200.0); // only the second reply stored
		} else {
			QThread::msleep(200);
			EXPECT_EQ(statusOf(*slot), QStringLiteral("已关闭"));
			EXPECT_TRUE(resultOf(*slot).reply.isEmpty());
		}
		EXPECT_EQ(rig.rt->process_starts.load(), 1u);
	}
}

// Output nobody asked for, whether it came with the reply or after it, ends
// the process: it would otherwise be taken as the reply to the next request.
TEST(DepthRuntime, UnaskedOutputEndsTheProcess)
{
	for (const char *mode : {"extra", "extra-late"}) {
		SCOPED_TRACE(mode);
		testenv::BlogCapture log;
		Rig rig(QString::fromLatin1(mode));
		auto slot = Rig::slot("filter-u");
		rig.start();
		rig.submit(Rig::job(slot, 100));
		ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kReady; }));
		const qint64 pid = rig.lastPid();
		if (QByteArray(mode) == "extra-late") {
			ASSERT_TRUE(waitUntil([&] { return rig.lines("extra").size() == 1; }));
		}
		rig.submit(Rig::job(slot, 200));
		ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kTimedOut; }));
		EXPECT_EQ(log.count("output without a request"), 1);
		EXPECT_TRUE(resultOf(*slot).depth.isEmpty());
		EXPECT_EQ(rig.lines("request ").size(), 1); // the second request was never written
		ASSERT_TRUE(waitUntil([&] { return processGone(pid); }));
	}
}

TEST(DepthRuntime, SendsNothingForAnInactiveSlotOrAnOutdatedJob)
{
	Rig rig(QStringLiteral("ok"));
	auto inactive = Rig::slot("filter-i");
	inactive->active = false;
	auto moved = Rig::slot("filter-m");
	moved->generation = 2;
	auto live = Rig::slot("filter-z");
	rig.submit(Rig::job(inactive, 1));
	rig.submit(Rig::job(moved, 2, 1));
	rig.submit(Rig::job(live, 3));
	rig.start();
	ASSERT_TRUE(waitUntil([&] { return statusOf(*live) == kReady; }));
	EXPECT_EQ(rig.lines("request "), QStringList{QStringLiteral("request filter-z 1 8x4 0x0 2.800000")});
	EXPECT_TRUE(resultOf(*inactive).reply.isEmpty());
	EXPECT_TRUE(resultOf(*moved).reply.isEmpty());
}

TEST(DepthRuntime, QueueKeepsOneJobPerFilterAtMostFourAndServesTheOldestCaptureFirst)
{
	Rig rig(QStringLiteral("ok"));
	std::vector<std::shared_ptr<Slot>> slots;
	for (const char *id : {"d", "c", "b", "a", "e"})
		slots.push_back(Rig::slot(id));
	const double stamps[] = {40, 10, 30, 20};
	for (int i = 0; i < 4; ++i)
		rig.submit(Rig::job(slots[i], stamps[i] + 1000));
	EXPECT_FALSE(depth08_submit_job(*rig.rt, Rig::job(slots[4], 5))); // a fifth filter waits outside
	// The newest job of a filter replaces its unsent one.
	for (int i = 0; i < 4; ++i)
		rig.submit(Rig::job(slots[i], stamps[i]));
	EXPECT_EQ(pending(*rig.rt), 4u);
	{
		std::lock_guard<std::mutex> lock(slots[4]->mutex);
		EXPECT_EQ(slots[4]->submitted_jobs, 0u);
	}
	rig.start();
	ASSERT_TRUE(waitUntil([&] { return rig.lines("request ").size() == 4; }));
	QStringList order;
	for (const QString &l : rig.lines("request "))
		order << l.section(' ', 1, 1);
	EXPECT_EQ(order, (QStringList{"c", "a", "b", "d"}));
}

TEST(DepthRuntime, TimeOutKillsBacksOffAndRestarts)
{
	testenv::BlogCapture log;
	Rig rig(QStringLiteral("hang-first"));
	rig.rt->timing.read_ms = 300;
	rig.rt->timing.backoff_ms = 1500;
	auto slot = Rig::slot("filter-t");
	rig.start();
	rig.submit(Rig::job(slot, 1));
	ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kTimedOut; }));
	const qint64 hung = rig.lastPid();
	ASSERT_TRUE(waitUntil([&] { return processGone(hung); }));
	EXPECT_EQ(log.count("[depth08] worker timed out or exited"), 1);

	// Within the back-off a job is dropped: no start, no request.
	rig.submit(Rig::job(slot, 2));
	ASSERT_TRUE(waitUntil([&] { return pending(*rig.rt) == 0; }));
	EXPECT_EQ(rig.lines("start").size(), 1);

	// After it the next job starts a new process, which answers.
	ASSERT_TRUE(waitUntil([&] {
		if (pending(*rig.rt) == 0)
			depth08_submit_job(*rig.rt, Rig::job(slot, 3));
		return statusOf(*slot) == kReady;
	}));
	EXPECT_EQ(rig.rt->process_starts.load(), 2u);
	EXPECT_EQ(log.count("[depth08]"), 1);
}

TEST(DepthRuntime, StartFailureShowsUnavailableLogsOnceAndRetriesAfterTheBackOff)
{
	testenv::BlogCapture log;
	Rig rig(QStringLiteral("ok"));
	rig.writeRuntime(QStringLiteral("ok"), false); // no "python"
	rig.rt->timing.backoff_ms = 1500;
	auto slot = Rig::slot("filter-s");
	rig.start();
	rig.submit(Rig::job(slot, 1));
	ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kUnavailable; }));
	EXPECT_EQ(log.count("[depth08] worker not started"), 1);

	// Repaired at once, but the back-off still holds: the next job is dropped.
	rig.writeRuntime(QStringLiteral("ok"));
	rig.submit(Rig::job(slot, 2));
	ASSERT_TRUE(waitUntil([&] { return pending(*rig.rt) == 0; }));
	EXPECT_EQ(rig.rt->process_starts.load(), 0u);
	ASSERT_TRUE(waitUntil([&] {
		if (pending(*rig.rt) == 0)
			depth08_submit_job(*rig.rt, Rig::job(slot, 3));
		return statusOf(*slot) == kReady;
	}));
	EXPECT_EQ(log.count("[depth08]"), 1);
}

// Each kind of failure gives its own reason once per run of failures: a worker
// that died, then a runtime file that names no program.
TEST(DepthRuntime, AStartFailureAfterAWorkerFailureStillSaysWhy)
{
	testenv::BlogCapture log;
	Rig rig(QStringLiteral("exit"));
	auto slot = Rig::slot("filter-f");
	rig.start();
	rig.submit(Rig::job(slot, 1));
	ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kTimedOut; }));
	EXPECT_EQ(log.count("[depth08] worker timed out or exited"), 1);

	rig.writeRuntime(QStringLiteral("ok"), false); // no "python"
	double stamp = 2;
	ASSERT_TRUE(waitUntil([&] {
		if (pending(*rig.rt) == 0)
			depth08_submit_job(*rig.rt, Rig::job(slot, stamp++));
		return statusOf(*slot) == kUnavailable;
	}));
	EXPECT_EQ(log.count("[depth08] worker not started"), 1);
	EXPECT_EQ(log.count("names no \"python\""), 1);

	// The next failed start, once the back-off is over, adds nothing.
	QThread::msleep(rig.rt->timing.backoff_ms + 200);
	rig.submit(Rig::job(slot, stamp));
	ASSERT_TRUE(waitUntil([&] { return pending(*rig.rt) == 0; }));
	EXPECT_EQ(rig.rt->process_starts.load(), 1u);
	EXPECT_EQ(log.count("[depth08]"), 2);
}

// A worker that died, then one that writes garbage in its place: the log says
// why each failed, once per reason while the failures go on.
TEST(DepthRuntime, EachReasonOfARunOfWorkerFailuresIsLoggedOnce)
{
	testenv::BlogCapture log;
	Rig rig(QStringLiteral("exit"));
	auto slot = Rig::slot("filter-g");
	rig.start();
	rig.submit(Rig::job(slot, 1));
	ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kTimedOut; }));
	EXPECT_EQ(log.count("[depth08] worker timed out or exited"), 1);

	rig.writeRuntime(QStringLiteral("garbage"));
	double stamp = 2;
	auto startsReach = [&](int n) {
		return waitUntil([&] {
			if (pending(*rig.rt) == 0)
				depth08_submit_job(*rig.rt, Rig::job(slot, stamp++));
			return rig.rt->process_starts.load() >= uint64_t(n) && rig.lines("request ").size() >= n;
		});
	};
	ASSERT_TRUE(startsReach(2));
	ASSERT_TRUE(waitUntil([&] { return log.count("[depth08]") == 2; }));
	EXPECT_EQ(log.count("reply header is not a JSON object"), 1);
	ASSERT_TRUE(startsReach(4)); // the same garbage twice more adds nothing
	EXPECT_EQ(log.count("[depth08]"), 2);
	EXPECT_EQ(statusOf(*slot), kTimedOut);
}

TEST(DepthRuntime, IdleWorkerIsClosedAndKilledWhenItIgnoresTheClose)
{
	for (const char *mode : {"ok", "ignore-eof"}) {
		SCOPED_TRACE(mode);
		Rig rig(QString::fromLatin1(mode));
		rig.rt->timing.idle_ms = 300;
		rig.rt->timing.close_ms = 300;
		auto slot = Rig::slot("filter-idle");
		rig.start();
		rig.submit(Rig::job(slot));
		ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == kReady; }));
		const qint64 pid = rig.lastPid();
		ASSERT_TRUE(waitUntil([&] { return processGone(pid); }));
		EXPECT_EQ(rig.lines("eof").size(), 1); // the close reached it first
	}
}

TEST(DepthRuntime, StopJoinsWithAHungWorkerAndLeavesNoProcess)
{
	Rig rig(QStringLiteral("hang"));
	rig.rt->timing = Depth08Timing{}; // the shipped bounds: a 45 s read, a 2 s close, a 1 s kill
	rig.rt->runtime_file = rig.file;
	auto slot = Rig::slot("filter-hung");
	rig.start();
	rig.submit(Rig::job(slot));
	ASSERT_TRUE(waitUntil([&] { return rig.lines("request ").size() == 1; }));
	const qint64 pid = rig.lastPid();
	auto stopped = std::async(std::launch::async, [&] { depth08_runtime_stop(*rig.rt); });
	ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "stop hangs";
	EXPECT_FALSE(rig.rt->worker.joinable());
	EXPECT_TRUE(processGone(pid));
}

// A zombie counts as gone: whoever inherited it reaps it in its own time.
bool processEnded(qint64 pid)
{
	if (processGone(pid))
		return true;
	QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
	if (!stat.open(QIODevice::ReadOnly))
		return true;
	const QByteArray text = stat.readAll();
	const int close = text.lastIndexOf(')');
	return close > 0 && text.mid(close + 2, 1) == "Z";
}

// A worker that is a shell script starting helpers of its own: whichever way the
// host ends it, nothing it started stays behind. Closed, its helpers get the
// close time to end on their own: one that tidies up after the worker has
// ended gets to finish.
TEST(DepthRuntime, EndingAWorkerEndsWhatItStarted)
{
	const struct {
		const char *name;
		const char *tail; // the script's last line
		int idle_ms;
		int read_ms;
		bool tidied; // the tidying helper finished
	} cases[] = {
		{"answers, then closed when idle", "\"$WORKER\" -u \"ok,log=$LOG\"", 300, 1500, true},
		{"hangs, killed on the time-out", "\"$WORKER\" -u \"hang,log=$LOG\"", 10000, 300, false},
		{"exits on its own at the request", "exit 3", 10000, 1500, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Rig rig(QStringLiteral("ok"));
		rig.rt->timing.idle_ms = c.idle_ms;
		rig.rt->timing.read_ms = c.read_ms;
		rig.rt->timing.close_ms = 1500;
		const QString script = rig.dir.filePath(QStringLiteral("worker.sh"));
		const QString helperFile = rig.dir.filePath(QStringLiteral("helper.pid"));
		const QString tidyFile = rig.dir.filePath(QStringLiteral("tidied"));
		{
			QFile f(script);
			ASSERT_TRUE(f.open(QIODevice::WriteOnly));
			// The tidying helper waits for the worker's end, then takes 100 ms.
			f.write(QStringLiteral("WORKER='%1'\nLOG='%2'\nsleep 300 &\necho $! > '%3'\n"
					       "(while kill -0 $$; do sleep 0.02; done; sleep 0.1; : > '%4') &\n%5\n")
					.arg(QStringLiteral(R417_DEPTH_TEST_WORKER), rig.log, helperFile, tidyFile,
					     QString::fromUtf8(c.tail))
					.toUtf8());
			QFile runtime(rig.file);
			ASSERT_TRUE(runtime.open(QIODevice::WriteOnly | QIODevice::Truncate));
			runtime.write(QJsonDocument(QJsonObject{{"python", "/bin/sh"}, {"worker", script}}).toJson());
		}
		auto slot = Rig::slot("filter-sh");
		rig.start();
		rig.submit(Rig::job(slot));
		qint64 helper = 0;
		ASSERT_TRUE(waitUntil([&] {
			QFile f(helperFile);
			helper = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
			return helper > 0;
		}));
		const QString ended = QString::fromUtf8(c.tail).startsWith(QLatin1String("exit")) ? kTimedOut : kReady;
		const QString expected = c.read_ms < 1000 ? kTimedOut : ended;
		ASSERT_TRUE(waitUntil([&] { return statusOf(*slot) == expected; })) << statusOf(*slot).toStdString();
		EXPECT_TRUE(waitUntil([&] { return processEnded(helper); }, 5000)) << "helper " << helper << " left";
		const qint64 inner = rig.lastPid();
		EXPECT_TRUE(inner == 0 || waitUntil([&] { return processEnded(inner); }, 5000)) << "worker " << inner;
		if (c.tidied) {
			EXPECT_TRUE(QFile::exists(tidyFile));
		}
		depth08_runtime_stop(*rig.rt);
		if (!processEnded(helper))
			::kill(pid_t(helper), SIGKILL);
	}
}

// After shutdown the process-wide runtime is gone for good: nothing creates a
// new one (and with it a thread nobody would join).
TEST(DepthRuntime, ShutdownEndsTheRuntimeForGood)
{
	QTemporaryDir dir;
	depth08_runtime_configure_for_tests(Depth08Timing{}, dir.filePath("none.json"));
	std::shared_ptr<DepthRuntime08> rt = depth08_runtime();
	ASSERT_TRUE(rt);
	EXPECT_EQ(depth08_runtime().get(), rt.get());
	auto slot = Rig::slot("filter-x");
	depth08_runtime_add_slot(slot);
	EXPECT_EQ(rt->slots.size(), 1u);
	shutdownDepthRuntime();
	EXPECT_FALSE(rt->worker.joinable());
	EXPECT_TRUE(rt->slots.empty());
	EXPECT_FALSE(depth08_runtime());
	depth08_runtime_add_slot(slot);   // no runtime comes back
	depth08_runtime_remove_slot("x"); // and nothing breaks
	EXPECT_FALSE(depth08_runtime());
	shutdownDepthRuntime(); // a second shutdown is harmless
}

// The worker gets the host's descriptors that lack close-on-exec (obs-websocket's
// socket, the log file) only through a plain QProcess; exec failures are still
// reported.
TEST(DepthWorkerProcess, ChildKeepsOnlyItsStandardStreams)
{
	const int leaked = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC, as the host opens some
	ASSERT_GE(leaked, 3);
	const QString script = QStringLiteral("[ -e /proc/self/fd/%1 ] && echo open || echo closed").arg(leaked);
	auto childSees = [&](QProcess &process) {
		process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
		process.waitForFinished(10000);
		return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
	};
	QProcess plain;
	EXPECT_EQ(childSees(plain), QStringLiteral("open")) << "the fixture leaks through a plain QProcess";
	Depth08WorkerProcess worker;
	EXPECT_EQ(childSees(worker), QStringLiteral("closed"));
	::close(leaked);

	Depth08WorkerProcess missing;
	missing.start(QStringLiteral("/nonexistent/python3"), {QStringLiteral("-u")});
	EXPECT_FALSE(missing.waitForStarted(3000));
	EXPECT_EQ(missing.error(), QProcess::FailedToStart);
}
