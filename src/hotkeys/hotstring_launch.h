#pragma once
// The main thread's half of hotstrings: the event message posted by the hook becomes the
// replacement sent over the abbreviation, or the hotstring's label run as a new thread.
void InstallHotstrings();
