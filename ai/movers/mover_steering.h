// The steering search the officers' and the horses' movers share: probe the point a
// set distance ahead along a heading and, when it is blocked, up to seven further
// quarter turns in one sense (the fourth is the heading again, the rest repeat).
#pragma once

enum class ESteerSearch {
  kAheadOpen,  // the heading itself is open
  kTurned,     // a quarter-turned candidate is open
  kBlocked,    // every candidate is blocked
};

// fSense is +1 or -1. On kTurned *pfOut holds the open candidate.
ESteerSearch SearchSteerHeading(const float (&vPosition)[4], float fHeading, float fDistance, float fSense,
                                float* pfOut);
// One draw of the game generator spread over [-pi, pi).
float RandomSteerHeading();
