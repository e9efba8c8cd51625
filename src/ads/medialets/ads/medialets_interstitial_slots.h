// The slot types of the full-screen ads, as ads and slot requests number them (the ad
// server's table names every type): a page upright or sideways, and a movie.
#pragma once

namespace medialets {

inline constexpr int kPortraitInterstitial = 5;
inline constexpr int kLandscapeInterstitial = 6;
inline constexpr int kMovieInterstitial = 7;

}  // namespace medialets
