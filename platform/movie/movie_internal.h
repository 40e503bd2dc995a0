// What the movie objects share: the test script's failures and delivery record, the
// count of live objects and the conversion of wide paths.
#pragma once

#include <cstdint>
#include <string>

#include "platform/movie.h"

namespace plat::movie_detail {

// S_OK, or the failure the script injected for the call.
HRESULT ScriptedFailure(movie::Call call);

// The delivery record of the most recently made graph.
void BeginDeliveryRecord();
void RecordFrame(REFERENCE_TIME time);
void RecordAudioBytes(uint64_t qwBytes);
void RecordAudioRendered(bool bRendered);
void RecordVolume(int32_t lVolume);
void RecordCompletion();

void AddLiveObject();
void RemoveLiveObject();

// UTF-8 of a wide path; false for more than 259 characters.
bool WidePathToUtf8(const wchar_t* pPath, std::string* pOut);

}  // namespace plat::movie_detail
