// Lit surfaces: a warm key light, a cool ambient fill and a soft rim towards the eye, all
// tinted by the constant colour.

cbuffer DrawConstants : register(b0)
{
    float4x4 World;
    float4x4 View;
    float4x4 Projection;
    float4x4 NormalMatrix;
    float4 Tint;
    float3 EyePosition;
    float Padding;
};

struct VertexIn
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD;
};

struct PixelIn
{
    float4 position : SV_POSITION;
    float3 normal : NORMAL;
    float3 worldPosition : TEXCOORD0;
    float2 uv : TEXCOORD1;
};

PixelIn VShader(VertexIn input)
{
    PixelIn output;
    float4 world = mul(float4(input.position, 1.0f), World);
    output.worldPosition = world.xyz;
    output.position = mul(mul(world, View), Projection);
    output.normal = mul(float4(input.normal, 0.0f), NormalMatrix).xyz;
    output.uv = input.uv;
    return output;
}

// The lighting of both pixel shaders into result. A macro, not a function: Wine's HLSL compiler
// does not call user-defined functions yet, nor take the ternary operator (hence the if).
#define SHADE(normalIn, worldPositionIn, tint, result) \
    { \
        float3 n = normalize(normalIn); \
        float3 toEye = EyePosition - worldPositionIn; \
        float eyeDistance = length(toEye); \
        float3 v = float3(0.0f, 1.0f, 0.0f); \
        if (eyeDistance > 0.0001f) v = toEye / eyeDistance; \
        const float3 keyDirection = normalize(float3(-0.4f, 0.8f, -0.45f)); \
        const float3 keyColor = float3(1.0f, 0.95f, 0.85f); \
        const float3 skyColor = float3(0.35f, 0.4f, 0.5f); \
        const float3 groundColor = float3(0.2f, 0.18f, 0.16f); \
        float key = saturate(dot(n, keyDirection)); \
        float3 ambient = lerp(groundColor, skyColor, n.y * 0.5f + 0.5f); \
        float rim = pow(1.0f - saturate(dot(n, v)), 3.0f) * 0.25f; \
        float3 h = normalize(keyDirection + v); \
        float specular = pow(saturate(dot(n, h)), 32.0f) * 0.15f * key; \
        float3 lit = tint.rgb * (ambient + keyColor * key * 0.75f) + rim + specular; \
        result = float4(lit, tint.a); \
    }

float4 PShader(PixelIn input) : SV_TARGET
{
    float4 result;
    SHADE(input.normal, input.worldPosition, Tint, result)
    return result;
}

// Boxes drawn instanced: the unit box (corners at -1 and 1) scaled by each instance's half extents,
// turned by its rotation and moved to its position, as drawBox's own corners are, so that the
// pixels are the same. A lit mesh is one instance that neither scales nor turns nor moves; its
// world and normal matrices come in the constants, which are the identity for the boxes.
struct BoxIn
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float3 offset : OFFSET;
    float4 rotation : ROTATION;
    float3 halfExtents : EXTENT;
    float4 colour : COLOR;
};

struct BoxPixelIn
{
    float4 position : SV_POSITION;
    float3 normal : NORMAL;
    float3 worldPosition : TEXCOORD0;
    nointerpolation float4 tint : COLOR;
};

// v turned by the unit quaternion q (x, y, z, w) into result: a macro for the reason SHADE is one.
#define TURN(q, v, result) \
    { \
        float3 turnT = 2.0f * cross(q.xyz, v); \
        result = v + q.w * turnT + cross(q.xyz, turnT); \
    }

BoxPixelIn VShaderBoxes(BoxIn input)
{
    BoxPixelIn output;
    float3 corner = input.position * input.halfExtents;
    float3 turned;
    TURN(input.rotation, corner, turned)
    float4 world = mul(float4(turned + input.offset, 1.0f), World);
    output.worldPosition = world.xyz;
    output.position = mul(mul(world, View), Projection);
    float3 normal;
    TURN(input.rotation, input.normal, normal)
    output.normal = mul(float4(normal, 0.0f), NormalMatrix).xyz;
    output.tint = input.colour;
    return output;
}

float4 PShaderBoxes(BoxPixelIn input) : SV_TARGET
{
    float4 result;
    SHADE(input.normal, input.worldPosition, input.tint, result)
    return result;
}
