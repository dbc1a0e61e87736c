// The depth worker's process: a QProcess whose child keeps only its standard
// input, output and error across exec. The host opens descriptors without
// close-on-exec (its log file, obs-websocket's listening socket and
// connections); a worker that inherited them would hold the host's port and
// keep its clients' connections open for as long as it lives, after the host
// too. On Unix the worker also leads a process group of its own, which the
// processes it starts join, so that ending the worker ends them too.
#pragma once

#include <QProcess>

class Depth08WorkerProcess : public QProcess {
public:
	Depth08WorkerProcess();

	// Kills the worker and what it started: SIGKILL to the process group of the
	// last started worker, also after the worker itself has ended, once per
	// start (Unix; elsewhere the worker alone). Does not wait.
	void killGroup();
	// Some process of that group still runs (Unix; elsewhere the worker).
	bool groupRunning() const;

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
protected:
	void setupChildProcess() override;
#endif

private:
	qint64 group = 0; // process group of the last started worker, until killed

	// The group id still names the worker's group: the worker has not been
	// reaped, or no process holds its id (the system hands out no id a group
	// still uses).
	bool groupOurs() const;
};

// In the child between fork and exec: marks every descriptor from 3 up
// close-on-exec (async-signal-safe calls only).
void depth08_mark_inherited_descriptors_cloexec();

// In the child between fork and exec: makes the child lead a process group of
// its own and marks the inherited descriptors close-on-exec.
void depth08_worker_child_setup();
