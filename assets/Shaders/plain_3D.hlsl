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

// Boxes drawn instanced: the unit box (corners at -1 and 1) scaled by each instance's half extents
// before its world matrix, as drawBox's own corners are, so that the pixels are the same.
struct BoxIn
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float4 world0 : WORLD0;
    float4 world1 : WORLD1;
    float4 world2 : WORLD2;
    float4 world3 : WORLD3;
    float4 rotation0 : ROTATION0;
    float4 rotation1 : ROTATION1;
    float4 rotation2 : ROTATION2;
    float4 halfExtents : EXTENT;
    float4 colour : COLOR;
};

struct BoxPixelIn
{
    float4 position : SV_POSITION;
    float3 normal : NORMAL;
    float3 worldPosition : TEXCOORD0;
    nointerpolation float4 tint : COLOR;
};

BoxPixelIn VShaderBoxes(BoxIn input)
{
    BoxPixelIn output;
    float4x4 boxWorld = float4x4(input.world0, input.world1, input.world2, input.world3);
    float4x4 boxRotation = float4x4(input.rotation0, input.rotation1, input.rotation2, float4(0.0f, 0.0f, 0.0f, 1.0f));
    float4 world = mul(float4(input.position * input.halfExtents.xyz, 1.0f), boxWorld);
    output.worldPosition = world.xyz;
    output.position = mul(mul(world, View), Projection);
    output.normal = mul(float4(input.normal, 0.0f), boxRotation).xyz;
    output.tint = input.colour;
    return output;
}

float4 PShaderBoxes(BoxPixelIn input) : SV_TARGET
{
    float4 result;
    SHADE(input.normal, input.worldPosition, input.tint, result)
    return result;
}
