#pragma once
// The kinds of the navigator's buttons, left to right: the navigator lays them out in this order,
// and each kind names its own picture (Glyphs.h).

enum class NavigatorButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
