// main() of the libobs test binaries. Start-up of libobs under Xvfb/EGL crashes
// now and then: the tests run in a child process, and when the child dies
// before libobs is up the run is retried once, with a line saying so.
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#if R417_QT_APP
#include <QApplication>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#ifndef R417_HOST_FFMPEG
#define R417_HOST_FFMPEG 0
#endif

#if R417_GLOBAL_OBS_ENV
namespace {
class ObsEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		testenv::Options options;
		options.hostFfmpeg = R417_HOST_FFMPEG;
#ifdef R417_LOAD_MODULE
		options.loadModule = R417_LOAD_MODULE;
#endif
		ASSERT_TRUE(testenv::start(options)) << "libobs did not start";
	}
	void TearDown() override
	{
		testenv::stop();
	}
};
} // namespace
#endif

namespace {
bool listingOnly(int argc, char **argv)
{
	for (int i = 1; i < argc; ++i)
		if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
			return true;
	return false;
}

int runTests(int argc, char **argv)
{
#if R417_QT_APP
	// Widgets on the offscreen platform beside libobs on X11/EGL.
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef R417_TEST_FONTCONFIG
	if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
		qputenv("FONTCONFIG_FILE", R417_TEST_FONTCONFIG);
#endif
	QApplication app(argc, argv);
#else
	(void)argc;
	(void)argv;
#endif
#if R417_GLOBAL_OBS_ENV
	::testing::AddGlobalTestEnvironment(new ObsEnvironment);
#endif
	return RUN_ALL_TESTS();
}
} // namespace

int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	if (listingOnly(argc, argv))
		return RUN_ALL_TESTS();
	for (int attempt = 1;; ++attempt) {
		int fds[2];
		if (pipe(fds) != 0)
			return runTests(argc, argv);
		std::fflush(nullptr);
		const pid_t pid = fork();
		if (pid < 0)
			return runTests(argc, argv);
		if (pid == 0) {
			close(fds[0]);
			testenv::setReadyFd(fds[1]);
			std::exit(runTests(argc, argv));
		}
		close(fds[1]);
		char byte = 0;
		const bool started = read(fds[0], &byte, 1) == 1;
		close(fds[0]);
		int status = 0;
		while (waitpid(pid, &status, 0) < 0) {
		}
		if (WIFEXITED(status))
			return WEXITSTATUS(status);
		const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
		if (started || attempt >= 2) {
			std::fprintf(stderr, "[harness] test process died by signal %d (%s)\n", sig, strsignal(sig));
			return 128 + sig;
		}
		std::fprintf(stderr, "[harness] libobs start-up crashed (signal %d); retrying once\n", sig);
	}
}
