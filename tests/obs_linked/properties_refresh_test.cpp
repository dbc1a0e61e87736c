// Property-sheet refreshes in a host without a UI task handler (this one):
// none runs, at most one per source waits, and unload lets them go.
#include "core/host/properties_refresh.h"
#include "core/host/obs_holders.h"

#include <gtest/gtest.h>

TEST(PropertiesRefresh, OneWaitsPerSourceUntilDropped)
{
	r417::SourceRef a(obs_source_create("color_source_v3", "a", nullptr, nullptr));
	r417::SourceRef b(obs_source_create("color_source_v3", "b", nullptr, nullptr));
	ASSERT_TRUE(a && b);
	r417::dropPendingPropertiesRefreshes();
	for (int i = 0; i < 100; ++i)
		r417::queuePropertiesRefresh(a.get());
	r417::queuePropertiesRefresh(b.get());
	r417::queuePropertiesRefresh(nullptr);
	EXPECT_EQ(r417::pendingPropertiesRefreshes(), 2u);
	r417::dropPendingPropertiesRefreshes();
	EXPECT_EQ(r417::pendingPropertiesRefreshes(), 0u);
}
