#include "depth/depth08_runtime.h"

#include "core/host/module_log.h"
#include "depth/depth08_protocol.h"
#include "depth/depth08_runtime_file.h"
#include "depth/depth08_worker_process.h"

#include <obs-module.h>
#include <util/bmem.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <chrono>
#include <cstring>
#include <system_error>

namespace {

const char *const kUnavailable = "景深运行环境不可用 · 保持清晰";

QString moduleRuntimeFile()
{
	char *path = obs_find_module_file(obs_current_module(), "depth08-runtime.json");
	QString out = path ? QString::fromUtf8(path) : QString();
	bfree(path);
	return out;
}

// The worker thread's state: the process and its failure bookkeeping.
class Worker {
public:
	explicit Worker(DepthRuntime08 &runtime) : rt(runtime), t(runtime.timing)
	{
		process.setProcessChannelMode(QProcess::SeparateChannels);
		// The worker's diagnostics go to the null device: read from a pipe they
		// were buffered whole while a reply was awaited (hundreds of MB from a
		// worker writing without pause).
		process.setStandardErrorFile(QProcess::nullDevice());
		lastActivity = depth08_now_ms();
	}

	void run()
	{
		while (!rt.stop.load()) {
			DepthJob08 job;
			if (!takeJob(job)) {
				if (rt.stop.load())
					break;
				if (depth08_now_ms() - lastActivity > t.idle_ms)
					close(); // also what a worker that ended on its own left behind
				continue;
			}
			serve(job);
		}
		close();
	}

private:
	DepthRuntime08 &rt;
	const Depth08Timing t;
	Depth08WorkerProcess process;
	double lastActivity = 0;
	double backoffUntil = 0;
	// The failure lines logged since the last reply that came through: a run
	// of failures logs each reason once.
	QSet<QByteArray> loggedFailures;

	bool running() const { return process.state() != QProcess::NotRunning; }

	// Waits up to one pass for a job; moves out the one with the oldest capture.
	bool takeJob(DepthJob08 &out)
	{
		std::unique_lock<std::mutex> lock(rt.mutex);
		rt.wake.wait_for(lock, std::chrono::milliseconds(t.wait_ms),
				 [&] { return rt.stop.load() || !rt.jobs.empty(); });
		if (rt.stop.load() || rt.jobs.empty())
			return false;
		auto best = rt.jobs.begin();
		for (auto it = rt.jobs.begin(); it != rt.jobs.end(); ++it)
			if (it->second.background.stamp < best->second.background.stamp)
				best = it;
		out = std::move(best->second);
		rt.jobs.erase(best);
		return true;
	}

	void serve(DepthJob08 &job)
	{
		if (!job.slot)
			return;
		uint64_t gen = 0;
		if (!depth08_json_u64(job.header.value(QStringLiteral("generation")), &gen))
			return;
		{
			std::lock_guard<std::mutex> lock(job.slot->mutex);
			if (!job.slot->active || job.slot->generation != gen)
				return;
			job.header.insert(QStringLiteral("settings"), job.slot->lens);
		}
		const double now = depth08_now_ms();
		lastActivity = now;
		if (now < backoffUntil)
			return;
		if (!running())
			kill(); // what a worker that ended on its own left behind
		if (!running() && !startProcess()) {
			backoffUntil = depth08_now_ms() + t.backoff_ms;
			setStatus(job, kUnavailable, false);
			return;
		}
		job.header.insert(QStringLiteral("fg_age"), (now - job.foreground.stamp) / 1000.0);
		// The sizes in the header are the frames' own, so the framing always matches.
		const QByteArray &bg = job.background.data;
		const int fgw = job.foreground.width > 0 && job.foreground.height > 0 ? job.foreground.width : 0;
		const int fgh = fgw > 0 ? job.foreground.height : 0;
		const QByteArray fg = fgw > 0 ? job.foreground.data : QByteArray();
		if (job.background.width <= 0 || job.background.height <= 0 ||
		    bg.size() != qsizetype(job.background.width) * job.background.height * 4 ||
		    fg.size() != qsizetype(fgw) * fgh * 4)
			return;
		job.header.insert(QStringLiteral("bgw"), job.background.width);
		job.header.insert(QStringLiteral("bgh"), job.background.height);
		job.header.insert(QStringLiteral("fgw"), fgw);
		job.header.insert(QStringLiteral("fgh"), fgh);

		QString why;
		QJsonObject reply;
		QByteArray payload;
		if (!exchange(depth08_encode_request(job.header, bg, fg), reply, payload, why)) {
			fail(job, why);
			return;
		}
		lastActivity = depth08_now_ms();
		loggedFailures.clear();
		store(job, gen, reply, payload);
	}

	bool startProcess()
	{
		const QString path = rt.runtime_file.isEmpty() ? moduleRuntimeFile() : rt.runtime_file;
		QString why;
		const Depth08RuntimeFile file = depth08_read_runtime_file(path, &why);
		if (file.python.isEmpty()) {
			logOnce("worker not started: %s", why);
			return false;
		}
		QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
		env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
		env.insert(QStringLiteral("PYTHONUTF8"), QStringLiteral("1"));
		env.insert(QStringLiteral("HF_HUB_OFFLINE"), QStringLiteral("1"));
		env.insert(QStringLiteral("TRANSFORMERS_OFFLINE"), QStringLiteral("1"));
		env.insert(QStringLiteral("YOLO_CONFIG_DIR"), file.state);
		process.setProcessEnvironment(env);
		// The program and its arguments go to the system as a list: no shell.
		process.setProgram(file.python);
		process.setArguments({QStringLiteral("-u"), file.worker});
		process.start(QIODevice::ReadWrite);
		if (!process.waitForStarted(t.start_ms)) {
			logOnce("worker not started: %s",
				QStringLiteral("%1: %2").arg(file.python, process.errorString()));
			kill();
			return false;
		}
		rt.process_starts.fetch_add(1);
		return true;
	}

	// Writes the request and reads the whole reply; false with a reason.
	bool exchange(const QByteArray &request, QJsonObject &reply, QByteArray &payload, QString &why)
	{
		// Nothing may come from the worker unasked: one reply per request.
		// The zero wait pulls in what is still in the pipe, not yet buffered.
		const bool unasked = process.waitForReadyRead(0);
		if (unasked || process.bytesAvailable() > 0) {
			why = QStringLiteral("output without a request");
			return false;
		}
		if (!send(request)) {
			why = rt.stop.load() ? QStringLiteral("stopped") : QStringLiteral("request not written");
			return false;
		}
		QByteArray prefix;
		uint32_t m = 0;
		if (!readExact(prefix, 4, why))
			return false;
		if (!depth08_reply_length(prefix, &m)) {
			why = QStringLiteral("bad reply length");
			return false;
		}
		QByteArray head;
		if (!readExact(head, int(m), why))
			return false;
		int64_t bytes = 0;
		if (!depth08_parse_reply_header(head, &reply, &bytes, &why))
			return false;
		if (!readExact(payload, int(bytes), why))
			return false;
		return true;
	}

	bool send(const QByteArray &request)
	{
		process.write(request);
		const double start = depth08_now_ms();
		while (process.bytesToWrite() > 0) {
			if (rt.stop.load() || depth08_now_ms() - start >= t.write_ms || !running())
				break;
			process.waitForBytesWritten(20);
		}
		return process.bytesToWrite() == 0 && !rt.stop.load();
	}

	bool readExact(QByteArray &out, int n, QString &why)
	{
		out.clear();
		if (n == 0)
			return true;
		if (n < 0)
			return false;
		const double start = depth08_now_ms();
		while (true) {
			if (rt.stop.load()) {
				why = QStringLiteral("stopped");
				return false;
			}
			if (depth08_now_ms() - start >= t.read_ms) {
				why = QStringLiteral("no reply within %1 ms").arg(t.read_ms);
				return false;
			}
			out.append(process.read(n - out.size()));
			if (out.size() == n)
				return true;
			if (!running()) {
				why = QStringLiteral("worker exited");
				return false;
			}
			process.waitForReadyRead(25);
		}
	}

	void store(const DepthJob08 &job, uint64_t gen, const QJsonObject &reply, const QByteArray &payload)
	{
		// Dropped when the Slot moved on or the reply names another filter or
		// generation; the process keeps running either way.
		depth08_slot_store_reply(*job.slot, gen, reply, payload, job.background.stamp);
	}

	void fail(const DepthJob08 &job, const QString &why)
	{
		if (!rt.stop.load()) {
			// How a worker that ended on its own ended, whichever step noticed it.
			QString reason = why;
			if (!running())
				reason += process.exitStatus() == QProcess::CrashExit
						  ? QStringLiteral(" (crashed)")
						  : QStringLiteral(" (exit code %1)").arg(process.exitCode());
			logOnce("worker timed out or exited: %s", reason);
		}
		kill();
		backoffUntil = depth08_now_ms() + t.backoff_ms;
		setStatus(job, kDepth08TimedOutStatus, true);
	}

	void setStatus(const DepthJob08 &job, const char *text, bool clearResult)
	{
		std::lock_guard<std::mutex> lock(job.slot->mutex);
		if (clearResult)
			job.slot->result = DepthResult08{};
		job.slot->status = QString::fromUtf8(text);
	}

	void logOnce(const char *format, const QString &why)
	{
		const QByteArray text = why.toUtf8();
		const QByteArray line = QByteArray(format) + "; next try after %d ms";
		const QByteArray key = line + '\n' + text;
		if (loggedFailures.contains(key))
			return;
		loggedFailures.insert(key);
		r417_log_depth(LOG_WARNING, line.constData(), text.constData(), t.backoff_ms);
	}

	// Ends the worker with the processes it started, also when the worker
	// itself has already ended.
	void kill()
	{
		process.killGroup();
		if (running())
			process.waitForFinished(t.kill_ms);
	}

	// The worker is asked to end (its input closed); the worker, and what it
	// started, get the close time to end before they are killed.
	void close()
	{
		const double until = depth08_now_ms() + t.close_ms;
		if (running()) {
			process.closeWriteChannel();
			process.waitForFinished(t.close_ms);
		}
		while (process.groupRunning() && depth08_now_ms() < until)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		kill();
	}
};

struct Holder {
	std::mutex mutex;
	std::shared_ptr<DepthRuntime08> runtime;
	bool shutDown = false;
	Depth08Timing timing;
	QString runtimeFile;
	// Without a shutdown (a host that skips unload) the worker is still joined.
	~Holder()
	{
		if (runtime)
			depth08_runtime_stop(*runtime);
	}
};

Holder &holder()
{
	static Holder h;
	return h;
}

} // namespace

DepthRuntime08::~DepthRuntime08()
{
	depth08_runtime_stop(*this);
}

bool depth08_runtime_start(DepthRuntime08 &runtime)
{
	if (runtime.worker.joinable())
		return true;
	try {
		runtime.worker = std::thread([&runtime] { Worker(runtime).run(); });
	} catch (const std::system_error &e) {
		r417_log_depth(LOG_WARNING, "worker thread not started: %s", e.what());
		return false;
	}
	return true;
}

void depth08_runtime_stop(DepthRuntime08 &runtime)
{
	{
		std::lock_guard<std::mutex> lock(runtime.mutex);
		runtime.stop.store(true);
	}
	runtime.wake.notify_all();
	if (runtime.worker.joinable() && runtime.worker.get_id() != std::this_thread::get_id())
		runtime.worker.join();
}

bool depth08_submit_job(DepthRuntime08 &runtime, DepthJob08 job)
{
	if (!job.slot)
		return false;
	std::string id;
	{
		std::lock_guard<std::mutex> lock(job.slot->mutex);
		id = job.slot->id;
	}
	bool accepted = false;
	{
		std::lock_guard<std::mutex> lock(runtime.mutex);
		auto it = runtime.jobs.find(id);
		if (it != runtime.jobs.end() || runtime.jobs.size() < kDepth08MaxJobs) {
			std::shared_ptr<Slot> slot = job.slot;
			runtime.jobs[id] = std::move(job);
			std::lock_guard<std::mutex> slotLock(slot->mutex);
			++slot->submitted_jobs;
			accepted = true;
		}
	}
	runtime.wake.notify_one();
	return accepted;
}

std::mutex &depth08_runtime_holder_mutex()
{
	return holder().mutex;
}

std::shared_ptr<DepthRuntime08> depth08_runtime()
{
	Holder &h = holder();
	std::lock_guard<std::mutex> lock(h.mutex);
	if (!h.runtime && !h.shutDown) {
		auto runtime = std::make_shared<DepthRuntime08>();
		runtime->timing = h.timing;
		runtime->runtime_file = h.runtimeFile;
		depth08_runtime_start(*runtime);
		h.runtime = std::move(runtime);
	}
	return h.runtime;
}

std::shared_ptr<DepthRuntime08> depth08_runtime_existing_locked()
{
	return holder().runtime;
}

void depth08_runtime_add_slot(const std::shared_ptr<Slot> &slot)
{
	std::shared_ptr<DepthRuntime08> runtime = depth08_runtime();
	if (!runtime || !slot)
		return;
	std::string id;
	{
		std::lock_guard<std::mutex> lock(slot->mutex);
		id = slot->id;
	}
	std::lock_guard<std::mutex> lock(runtime->mutex);
	runtime->slots[id] = slot;
}

void depth08_runtime_remove_slot(const std::string &id)
{
	Holder &h = holder();
	std::lock_guard<std::mutex> lock(h.mutex);
	if (!h.runtime)
		return;
	std::lock_guard<std::mutex> runtimeLock(h.runtime->mutex);
	h.runtime->slots.erase(id);
	h.runtime->jobs.erase(id);
}

void depth08_runtime_configure_for_tests(const Depth08Timing &timing, const QString &runtime_file)
{
	Holder &h = holder();
	std::lock_guard<std::mutex> lock(h.mutex);
	h.timing = timing;
	h.runtimeFile = runtime_file;
	h.shutDown = false;
}

std::shared_ptr<DepthRuntime08> depth08_runtime_detach_for_shutdown()
{
	Holder &h = holder();
	std::lock_guard<std::mutex> lock(h.mutex);
	h.shutDown = true;
	return std::move(h.runtime);
}
