#pragma once

// What a pad pressed before the start of its file is decoded does. By default it shows that it is
// loading and starts the moment it can; an operator who would rather have no start at all than a late
// one turns on the refusal, and then such a press does nothing but write one warning line. Kept in
// the user's settings (a habit of the desk, not of a show), read once and kept at hand for every press.
class LoadingStartRule
{
public:
    static bool refuses();
    static void setRefuses(bool refuse);
};
