// The media type and the DirectShow video headers that the mini-parser family builds from its picture
// information.
#include "hevcformat/mini_parser.h"

HRESULT CMiniParserH265::GetMediaType(CMediaType* /*pMediaType*/)
{
    return E_NOTIMPL;  // until the media-type class is there
}
