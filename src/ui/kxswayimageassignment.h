#ifndef KXSWAYIMAGEASSIGNMENT_H
#define KXSWAYIMAGEASSIGNMENT_H

#include <QPointer>
#include <QString>

class KxSwayLayer;
class KxSwayPose;

// Assign Image on one dot: the user picks a picture; one outside the
// resources folder can be copied into it, so that the dot names it by a
// path relative to that folder. Paths keep the letter case the user chose;
// they are compared with the resources path without regard to case.
class KxSwayImageAssignment
{
public:
    KxSwayImageAssignment(KxSwayLayer *layer, KxSwayPose *pose);

    // Runs the dialogs and, unless the user backs out or a copy fails,
    // gives the dot its image. True when an image was assigned.
    bool run();

    // The part of path below the resources folder, starting with its
    // separator ("/dots/smile.png"), or an empty text when path does not
    // lie inside that folder.
    static QString relativeToResources(const QString &path, const QString &resources);

private:
    // Copies the picture into the resources folder; the copy's path, or
    // an empty text when nothing was copied.
    QString copyIntoResources(const QString &source);
    void assign(const QString &path);

    QPointer<KxSwayLayer> m_layer;
    QPointer<KxSwayPose> m_pose;
    QString m_resources;
};

#endif
