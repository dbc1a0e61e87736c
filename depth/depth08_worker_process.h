// The depth worker's process: a QProcess whose child keeps only its standard
// input, output and error across exec. The host opens descriptors without
// close-on-exec (its log file, obs-websocket's listening socket and
// connections); a worker that inherited them would hold the host's port and
// keep its clients' connections open for as long as it lives, after the host
// too. Unix only.
#pragma once

#include <QProcess>

class Depth08WorkerProcess : public QProcess {
public:
	Depth08WorkerProcess();

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
protected:
	void setupChildProcess() override;
#endif
};

// In the child between fork and exec: marks every descriptor from 3 up
// close-on-exec (async-signal-safe calls only).
void depth08_mark_inherited_descriptors_cloexec();
