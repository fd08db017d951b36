/*
 * Hands the parent to QObject, which then deletes the tap with it.
 */
#include "pads/AudioTap.h"

AudioTap::AudioTap(QObject *parent)
    : QObject(parent)
{
}
