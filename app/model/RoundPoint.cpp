/*
 * Finds a point's image by scanning the list in order, so the first match wins.
 */
#include "RoundPoint.h"

CRoundImage* CRoundPoint::FindImage(int objective, int channel)
{
    for (CRoundImage& image : images)
        if (image.condition.objective == objective && (channel == -1 || image.condition.filter == channel))
            return &image;
    return nullptr;
}

const CRoundImage* CRoundPoint::FindImage(int objective, int channel) const
{
    // The cast only reaches the shared scan, which changes nothing in the point.
    return const_cast<CRoundPoint*>(this)->FindImage(objective, channel);
}
