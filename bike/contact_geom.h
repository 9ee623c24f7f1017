// The geometry under every ground contact: a wheel's tyre (a torus) and a
// sphere against one terrain triangle, and the small ring and plane routines
// they share. Pure functions of their arguments; nothing here touches the
// physics library.
//
// Vectors are three floats (x, y, z), y up, in feet. A tyre is the ring of
// radius R around the wheel centre W, in the plane perpendicular to the axle
// a (of any non-zero length), swept by a tube of radius r; R must exceed
// 1e-6. A triangle is nine floats, V0 V1 V2, wound so that
// (V1 - V0) x (V2 - V0) points up, as the terrain grid makes them.
//
// The contact kernels return a penetration depth: positive when the shapes
// overlap by that much, zero or less for no contact. The normal points from
// the triangle toward the wheel or sphere. Where a kernel finds no contact
// point it leaves point and normal as they were. The kernels take finite
// input (the terrain searches turn a non-finite wheel away); degenerate
// input never yields a non-finite result: a triangle without area, and a
// torus whose axle is parallel to the triangle's normal (a wheel lying
// flat), touch nothing; a sphere centred on the triangle's boundary is
// pushed out along the face normal.
#pragma once

// The point of the ring nearest to P. A point on (or within R * 1e-6 of)
// the axle line has no nearest point; it gets the ring point in the
// direction of x, or of y when the axle runs along x.
void contact_ring_nearest_point(float out[3], const float W[3], const float a[3], float R, const float P[3]);

// Unsigned distance of P from the plane through Q with normal m (any
// length); 0 when m is zero.
float contact_point_plane_distance(const float Q[3], const float m[3], const float P[3]);

// Where the line through P0 along d meets the plane through Q with normal m:
// 1 with that point, or 0 with P0 itself when d . m is exactly 0.
int contact_line_plane(float out[3], const float P0[3], const float d[3], const float Q[3], const float m[3]);

// Tyre against a triangle. The normal is of unit length except where the
// ring comes closest to the triangle's boundary without touching it (then
// its length is that distance) or to one of its corners (then it is the
// axle, signed): callers normalise.
float contact_torus_triangle(float point[3], float normal[3], const float W[3], const float a[3], float R, float r,
                             const float tri[9]);

// The full kernel for searches that keep positive depths only: the same
// wherever the full kernel's depth is positive; elsewhere 0, with point and
// normal untouched (where the depth would be below 0: the edges and corners
// further from the ring than the tube reaches are left out of the search).
float contact_torus_triangle_touch(float point[3], float normal[3], const float W[3], const float a[3], float R,
                                   float r, const float tri[9]);

// The same for searches that keep only depths above `floor` (0 or more, the
// deepest found so far): the same as the full kernel wherever its depth
// exceeds the floor; elsewhere 0, with point and normal untouched (the edges
// and corners further from the ring than the tube reaches less the floor are
// left out of the search). A floor of 0 is the touch kernel.
float contact_torus_triangle_above(float point[3], float normal[3], const float W[3], const float a[3], float R,
                                   float r, const float tri[9], float floor);

// The same without the boundary search: 0, with point and normal untouched,
// wherever the full kernel would measure against the edges and corners.
float contact_torus_triangle_fast(float point[3], float normal[3], const float W[3], const float a[3], float R, float r,
                                  const float tri[9]);

// Distance from the ring to the nearest edge or corner of the triangle (a
// corner measured against the wheel's flat disc), N being the triangle's
// normal as the torus kernel computes it. Writes point and normal.
float contact_torus_edge(float point[3], float normal[3], const float W[3], const float a[3], float R, float r,
                         const float tri[9], const float N[3]);

// Sphere of centre S and radius rho against a triangle.
float contact_sphere_triangle(float point[3], float normal[3], const float S[3], float rho, const float tri[9]);

// Replaces point by (the ring point nearest to it) - x * u.
void contact_ring_point_offset(float point[3], const float u[3], const float W[3], const float a[3], float R, float x);
