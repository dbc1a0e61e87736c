// The property-sheet refresh asks whether the host shows a window; the answer
// comes from the UI thread only.
#include "core/host/properties_refresh.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

TEST(VisibleWindow, FollowsTopLevelWindowsOnTheUiThreadOnly)
{
	EXPECT_FALSE(r417::hostShowsVisibleWindow()) << "no window yet";
	{
		QWidget window;
		window.show();
		EXPECT_TRUE(r417::hostShowsVisibleWindow());

		bool fromWorker = true;
		std::thread worker([&] { fromWorker = r417::hostShowsVisibleWindow(); });
		worker.join();
		EXPECT_FALSE(fromWorker) << "never evaluated off the UI thread";

		window.hide();
		EXPECT_FALSE(r417::hostShowsVisibleWindow());
	}
}
