// The background job: one thread at a time that loads a battle while the main
// thread keeps drawing the loading screen. Only the query the frame pacing needs is
// declared here; the background job's own module defines it.
#pragma once

// Whether a background job is registered (created and not yet closed). The frame
// pacing sleeps instead of yielding while one is, so the job's thread gets time.
bool IsBackgroundJobRegistered();
