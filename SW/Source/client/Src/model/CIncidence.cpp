#include "CIncidence.h"

#include <cstring>

#include "aLog.h"
#include "aScopedLock.h"

CIncidence::CIncidence() {}

CIncidence::~CIncidence()
{
    for (uint8_t* picture : pictures_) delete[] picture;
}

bool CIncidence::AddImage(uint8_t* buffer, int32_t size)
{
    if (buffer == nullptr || size < 1) {
        aLog::Error("Unit %d, Incidence %d AddImage: empty picture refused", GetUnitId(), GetId());
        delete[] buffer;
        return false;
    }
    aScopedLock lock(lock_);
    pictures_.AddTail(buffer);
    pictureSizes_.AddTail(size);
    return true;
}

int32_t CIncidence::GetImagesHeld() const
{
    aScopedLock lock(lock_);
    return pictures_.GetCount();
}

int32_t CIncidence::GetImage(int32_t index, char* buffer, int32_t size) const
{
    aScopedLock lock(lock_);
    aList<uint8_t*>::Position picture = pictures_.FindIndex(index);
    aList<int32_t>::Position pictureSize = pictureSizes_.FindIndex(index);
    if (picture == nullptr || pictureSize == nullptr || buffer == nullptr) return -1;
    int32_t bytes = pictureSizes_.GetAt(pictureSize);
    if (bytes > size) return -1;
    memcpy(buffer, pictures_.GetAt(picture), static_cast<size_t>(bytes));
    return bytes;
}

aString CIncidence::GetVideoLocation() const
{
    aScopedLock lock(lock_);
    return videoLocation_;
}

void CIncidence::SetVideoLocation(const aString& location)
{
    aScopedLock lock(lock_);
    videoLocation_ = location;
}

aString CIncidence::GetFolder() const
{
    aScopedLock lock(lock_);
    return folder_;
}

void CIncidence::SetFolder(const aString& folder)
{
    aScopedLock lock(lock_);
    folder_ = folder;
}
